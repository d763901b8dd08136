#!/usr/bin/env bash
# veltrane-clean's `preview junk` against the disk cleaner's search engine alone (searchbench),
# on the generated drive-like tree given to a Windows 98 machine as its drive D:. Checks that
# both list the same files and prints the time ratio. Target: at most 1.2x the engine.
#
# Needs hyperfine and python3. See common.sh for the settings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine python3
build_helpers searchbench veltrane-clean
make_tree

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The default Windows 98 SE machine from the build's template, with the tree as its drive D:.
# The tree lies outside the machine's folder, so the preview lists its files as staying (and
# exits with 1); the work per file is the same as for files that would go.
machine=$work/machine
cp -r "$build/machine" "$machine"
mkdir -p "$machine/dosdevices"
ln -sfn "$tree" "$machine/dosdevices/d:"

ours="'$build/veltrane-clean' --prefix '$machine' --drive d: preview junk"
engine="'$build/bench/searchbench' '$tree'"

echo "load before: $(load)"
bash -c "$engine" 2>/dev/null | wc -l >"$work/engine"
{ bash -c "$ours --json" || true; } | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["machines"][0]["cleaners"][0]["items"]))' >"$work/ours"
if ! cmp -s "$work/engine" "$work/ours"; then
    echo "the engine lists $(cat "$work/engine") files, preview junk $(cat "$work/ours")" >&2
    exit 1
fi
echo "agreement: $(cat "$work/ours") files listed by both"

hyperfine --style basic -i --warmup 3 --runs "${RUNS:-15}" --export-json "$work/times.json" \
    -n preview "$ours" -n engine "$engine" >"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
read -r t_ours t_engine < <(means "$work/times.json")
python3 - "$t_ours" "$t_engine" <<'PY'
import sys
ours, engine = (float(x) * 1000 for x in sys.argv[1:3])
print(f"preview junk {ours:.1f} ms, engine {engine:.1f} ms")
print(f"preview/engine {ours / engine:.2f} (target <= 1.20)")
PY
echo "load after: $(load)"
