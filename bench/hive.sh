#!/usr/bin/env bash
# Loading and saving an unchanged hive, against cp of the same file (the floor for any rewrite):
# Wine's system.reg fixture and a generated 20 MB hive. Prints time and peak-memory ratios.
# Then changing one value of each as the tool does (load the machine's hive, change one value
# in the middle of it, save it: new file, fsync, rename), against cp and against cp followed by
# an fsync of the copy.
# Needs hyperfine and GNU time (Debian packages hyperfine and time).
#
#   bench/hive.sh            builds hivebench in build-bench (Release) beside this folder's parent
#   BUILD_DIR=dir bench/hive.sh   uses (and builds in) another build folder
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fixture=$root/tests/platform/fixtures/wine8/system.reg

need hyperfine /usr/bin/time python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_helpers hivebench
bench=$build/bench/hivebench
"$bench" generate "$work/big.reg" 20

# Mean seconds of one hyperfine result file.
mean() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"; }
# Peak resident set in bytes of one run of the command.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1 | awk '{print $1 * 1024}'; }

printf '%-22s %10s %10s %10s %10s %12s %12s\n' file size ours_ms cp_ms time_ratio rss_ratio cp_rss_ratio
for input in "$fixture" "$work/big.reg"; do
    size=$(stat -c %s "$input")
    runs=$(( size > 5000000 ? 10 : 30 ))
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/ours.json" \
        "$bench load-save '$input' '$work/out.reg'" >/dev/null
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/cp.json" \
        "cp '$input' '$work/out.reg'" >/dev/null
    ours=$(mean "$work/ours.json")
    cp=$(mean "$work/cp.json")
    rss=$(peak "$bench" load-save "$input" "$work/out.reg")
    cprss=$(peak cp "$input" "$work/out.reg")
    python3 - "$(basename "$input")" "$size" "$ours" "$cp" "$rss" "$cprss" <<'PY'
import sys
name, size, ours, cp, rss, cprss = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
print(f"{name:<22} {size:>10} {ours*1000:>10.1f} {cp*1000:>10.2f} {ours/cp:>10.1f} "
      f"{rss/size:>10.2f} {cprss/size:>12.3f}")
PY
done
echo "time_ratio = load+save / cp; rss_ratio = peak resident memory / file size"
echo

printf '%-22s %10s %10s %10s %12s %10s %14s\n' file size change_ms cp_ms cp_sync_ms time_ratio sync_time_ratio
for input in "$fixture" "$work/big.reg"; do
    size=$(stat -c %s "$input")
    runs=$(( size > 5000000 ? 10 : 30 ))
    rm -rf "$work/prefix" && mkdir "$work/prefix" && cp "$input" "$work/prefix/system.reg"
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/change.json" \
        "$bench change-one '$work/prefix'" >/dev/null
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/cp.json" \
        "cp '$input' '$work/out.reg'" >/dev/null
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/sync.json" \
        "cp '$input' '$work/out.reg' && sync '$work/out.reg'" >/dev/null
    python3 - "$(basename "$input")" "$size" "$(mean "$work/change.json")" \
        "$(mean "$work/cp.json")" "$(mean "$work/sync.json")" <<'PY'
import sys
name, size, change, cp, sync = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
print(f"{name:<22} {size:>10} {change*1000:>10.1f} {cp*1000:>10.2f} {sync*1000:>12.2f} "
      f"{change/cp:>10.1f} {change/sync:>14.1f}")
PY
done
echo "time_ratio = one-value change / cp; sync_time_ratio = one-value change / (cp + fsync)"
