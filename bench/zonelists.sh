#!/usr/bin/env bash
# Importing the zone lists of the IE Spy Ads panel into a fresh copy of the default machine, as
# the panel's buttons do: adding each list, then removing it again, against cp of the same file
# (the floor for reading it). Prints the mean times, the ratios and the number of sites.
# Needs hyperfine (Debian package hyperfine) and python3.
#
#   bench/zonelists.sh            builds in build-bench (Release) beside this folder's parent
#   BUILD_DIR=dir bench/zonelists.sh   uses (and builds in) another build folder
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_helpers veltrane-reg zone_lists
reg=$build/veltrane-reg
machine=$root/data/machine

mean() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"; }

printf '%-18s %7s %10s %10s %8s\n' list sites add_ms remove_ms cp_ms
for list in ie-ads adult; do
    add=$build/$list.reg
    remove=$build/$list-uninst.reg
    sites=$(grep -c '^\[HKEY' "$add")
    # A fresh machine for every adding; the removing runs on a machine that holds the list.
    hyperfine --style none --warmup 1 --runs 10 --export-json "$work/add.json" \
        --prepare "rm -rf '$work/m' && cp -r '$machine' '$work/m'" \
        "'$reg' --prefix '$work/m' import '$add'" >/dev/null
    hyperfine --style none --warmup 1 --runs 10 --export-json "$work/remove.json" \
        --prepare "rm -rf '$work/m' && cp -r '$machine' '$work/m' && '$reg' --prefix '$work/m' import '$add' >/dev/null" \
        "'$reg' --prefix '$work/m' import '$remove'" >/dev/null
    hyperfine --style none --warmup 2 --runs 10 --export-json "$work/cp.json" \
        "cp '$add' '$work/copy.reg'" >/dev/null
    python3 - "$list" "$sites" "$(mean "$work/add.json")" "$(mean "$work/remove.json")" \
        "$(mean "$work/cp.json")" <<'PY'
import sys
name, sites, add, remove, cp = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
print(f"{name:<18} {sites:>7} {add*1000:>10.0f} {remove*1000:>10.0f} {cp*1000:>8.1f}"
      f"   add/cp {add/cp:.0f}x, remove/cp {remove/cp:.0f}x")
PY
done
