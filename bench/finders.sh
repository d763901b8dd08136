#!/usr/bin/env bash
# The registry finders on a machine with 20,000 shared-DLL values and 2,000 App Paths subkeys
# (half of each pointing at files that are gone): searching, and searching then removing what was
# found, against veltrane-reg querying the same key (one hive load and a listing, the floor for
# any search). Prints wall time and CPU time (user + system) with their ratios to the query.
# Needs hyperfine (Debian package hyperfine) and python3.
#
#   bench/finders.sh            builds in build-bench (Release) beside this folder's parent
#   BUILD_DIR=dir bench/finders.sh   uses (and builds in) another build folder
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_helpers finderbench veltrane-reg
bench=$build/bench/finderbench
reg=$build/veltrane-reg
machine=$work/machine
"$bench" generate "$machine" 20000 2000

key='HKLM\Software\Microsoft\Windows\CurrentVersion'
# name, command, preparation before each run
runs=(
    "query SharedDlls|$reg --prefix '$machine' query '$key\\SharedDlls'|"
    "search SharedDlls|$bench search dlls '$machine'|"
    "search+remove SharedDlls|$bench remove dlls '$work/copy'|rm -rf '$work/copy' && cp -a '$machine' '$work/copy'"
    "query App Paths|$reg --prefix '$machine' query '$key\\App Paths'|"
    "search App Paths|$bench search apps '$machine'|"
    "search+remove App Paths|$bench remove apps '$work/copy'|rm -rf '$work/copy' && cp -a '$machine' '$work/copy'"
)
printf '%-26s %10s %10s %12s %12s\n' task wall_ms cpu_ms wall_ratio cpu_ratio
for entry in "${runs[@]}"; do
    IFS='|' read -r name command prepare <<<"$entry"
    args=(--style none --warmup 1 --runs 10 --export-json "$work/result.json")
    [[ -n $prepare ]] && args+=(--prepare "$prepare")
    hyperfine "${args[@]}" "$command" >/dev/null 2>&1
    python3 - "$name" "$work/result.json" "$work/floor" <<'PY'
import json, os, sys
name, result, floor = sys.argv[1], sys.argv[2], sys.argv[3]
r = json.load(open(result))["results"][0]
wall, cpu = r["mean"], r["user"] + r["system"]
if name.startswith("query"):
    open(floor, "w").write(f"{wall} {cpu}")
fw, fc = map(float, open(floor).read().split())
print(f"{name:<26} {wall*1000:>10.1f} {cpu*1000:>10.1f} {wall/fw:>12.2f} {cpu/fc:>12.2f}")
PY
done
echo "ratios against veltrane-reg's query of the same key; cpu = user + system time"
