#!/usr/bin/env bash
# Loading and saving an unchanged hive, against cp of the same file (the floor for any rewrite):
# Wine's system.reg fixture and a generated 20 MB hive. Prints time and peak-memory ratios.
# Then changing one value of a hive as the tool does (load the machine's hive, change one value
# in the middle of it, save it: new file, fsync, rename), against cp followed by an fsync of the
# copy: Wine's fixture, the default machine's user.reg after the advertising site list (13 MB),
# the 20 MB hive and a hive of 1,000,000 keys; with peak memory per byte of hive.
# Last, importing a 200 MB .reg file into the default machine, with peak memory per byte of it.
# Needs hyperfine and GNU time (Debian packages hyperfine and time).
#
#   bench/hive.sh            builds the helpers in build-bench (Release) beside this folder's parent
#   BUILD_DIR=dir bench/hive.sh   uses (and builds in) another build folder
#   IMPORT_MB=n bench/hive.sh     imports a file of n MB instead of 200
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fixture=$root/tests/platform/fixtures/wine8/system.reg

need hyperfine /usr/bin/time python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_helpers hivebench veltrane-reg zone_lists
bench=$build/bench/hivebench
reg=$build/veltrane-reg
"$bench" generate "$work/big.reg" 20
"$bench" generate-keys "$work/keys.reg" 1000000
# The default machine's user hive once it holds the advertising site list.
cp -r "$root/data/machine" "$work/sites"
"$reg" --prefix "$work/sites" import "$build/ie-ads.reg" >/dev/null
cp "$work/sites/user.reg" "$work/sites-user.reg"
rm -rf "$work/sites"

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

printf '%-22s %10s %10s %12s %14s %10s\n' file size change_ms cp_sync_ms sync_time_ratio rss_ratio
for input in "$fixture" "$work/sites-user.reg" "$work/big.reg" "$work/keys.reg"; do
    size=$(stat -c %s "$input")
    runs=$(( size > 5000000 ? 10 : 30 ))
    rm -rf "$work/prefix" && mkdir "$work/prefix" && cp "$input" "$work/prefix/system.reg"
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/change.json" \
        "$bench change-one '$work/prefix'" >/dev/null
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/sync.json" \
        "cp '$input' '$work/out.reg' && sync '$work/out.reg'" >/dev/null
    rss=$(peak "$bench" change-one "$work/prefix")
    python3 - "$(basename "$input")" "$size" "$(mean "$work/change.json")" \
        "$(mean "$work/sync.json")" "$rss" <<'PY'
import sys
name, size, change, sync, rss = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
print(f"{name:<22} {size:>10} {change*1000:>10.1f} {sync*1000:>12.2f} "
      f"{change/sync:>14.2f} {rss/size:>10.2f}")
PY
done
echo "sync_time_ratio = one-value change / (cp + fsync); rss_ratio = peak resident memory / file size"
echo

megabytes=${IMPORT_MB:-200}
"$bench" generate-reg "$work/import.reg" "$megabytes"
size=$(stat -c %s "$work/import.reg")
rm -f "$work/big.reg" "$work/keys.reg"
hyperfine --style none --runs 3 --export-json "$work/import.json" \
    --prepare "rm -rf '$work/m' && cp -r '$root/data/machine' '$work/m'" \
    "'$reg' --prefix '$work/m' import '$work/import.reg'" >/dev/null
rm -rf "$work/m" && cp -r "$root/data/machine" "$work/m"
rss=$(peak "$reg" --prefix "$work/m" import "$work/import.reg")
python3 - "$size" "$(mean "$work/import.json")" "$rss" <<'PY'
import sys
size, seconds, rss = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print(f"{'import':<22} {'size':>10} {'seconds':>10} {'rss_ratio':>10}")
print(f"{'generated .reg':<22} {size:>10} {seconds:>10.2f} {rss/size:>10.2f}")
PY
echo "rss_ratio = peak resident memory / size of the imported file"
