#!/usr/bin/env bash
# The disk-usage engine (the sizes of all first-level folders, no window) against
# du -b --max-depth=1 and gdu -n -p on a generated drive-like tree. Checks every size against
# a find -type f -printf %s sum of the folder, prints time ratios and the engine's peak memory.
# Target: at most 0.7x du.
#
# du counts a hard-linked file once and a symbolic link's own size; the engine, like the sizes
# Windows' file-system object reports, counts every name of a regular file and no link.
#
# Needs hyperfine, gdu, GNU time and python3. See common.sh for the settings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine gdu du /usr/bin/time python3 find
build_helpers usagebench
make_tree

ours="$build/bench/usagebench '$tree'"
ducmd="du -b --max-depth=1 '$tree'"
gducmd="gdu -n -p '$tree'"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load before: $(load)"
"$build/bench/usagebench" "$tree" >"$work/ours"
bad=0
while IFS=$'\t' read -r size name; do
    expected=$(find "$tree/$name" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s}')
    if [[ $size != "$expected" ]]; then
        echo "$name: engine $size, find $expected" >&2
        bad=1
    fi
done <"$work/ours"
((bad == 0)) || exit 1
echo "agreement: all $(wc -l <"$work/ours") first-level sizes equal the find -type f sums"

hyperfine --style basic --warmup 3 --runs "${RUNS:-15}" --export-json "$work/times.json" \
    -n engine "$ours" -n du "$ducmd" -n gdu "$gducmd" >"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
read -r t_ours t_du t_gdu < <(means "$work/times.json")
rss=$(peak "$build/bench/usagebench" "$tree")
python3 - "$t_ours" "$t_du" "$t_gdu" "$rss" <<'PY'
import sys
ours, du, gdu = (float(x) * 1000 for x in sys.argv[1:4])
rss = int(sys.argv[4])
print(f"engine {ours:.1f} ms, du {du:.1f} ms, gdu {gdu:.1f} ms")
print(f"engine/du {ours / du:.2f} (target <= 0.70), engine/gdu {ours / gdu:.2f}")
print(f"engine peak memory {rss / 1024:.1f} MB")
PY
echo "load after: $(load)"
