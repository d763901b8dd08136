#!/usr/bin/env bash
# The disk cleaner's search engine (no window) against GNU find with the same patterns as
# -iname terms under LC_ALL=C and fd with the same globs, on a generated drive-like tree, then
# the cleaner's window against the engine alone. Checks that all three find the same files,
# prints time ratios and the engine's peak memory. Targets: at most 0.3x find, 0.6x fd, and the
# window at most 1.5x the engine.
#
# Needs hyperfine, fd (Debian fd-find), GNU time and python3. See common.sh for the settings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

fd=$(command -v fdfind || command -v fd || true)
[[ -n $fd ]] || { echo "search.sh needs fd (Debian package fd-find)" >&2; exit 1; }
need hyperfine /usr/bin/time python3 find
build_helpers searchbench guisearchbench
make_tree

# The cleaner's patterns, from the one place that defines them; the empty element matches
# nothing and is left out.
mapfile -t patterns < <(python3 - "$root/src/maintenance/JunkFilePatterns.h" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
spec = "".join(re.findall(r'"([^"]*)"', text.split("QStringLiteral(", 1)[1].split(");", 1)[0]))
print("\n".join(p for p in spec.split(";") if p))
PY
)
find_terms=""
for p in "${patterns[@]}"; do
    find_terms+="${find_terms:+ -o }-iname '$p'"
done
glob=$(IFS=,; echo "{${patterns[*]}}")

ours="$build/bench/searchbench '$tree'"
# Folders with a leading full stop are not entered, and folders are not matched.
findcmd="LC_ALL=C find '$tree' -mindepth 1 -name '.*' -type d -prune -o ! -type d \\( $find_terms \\) -print"
# fd skips hidden entries by itself; -I: no ignore files; regular files and links.
fdcmd="'$fd' -I -i -t f -t l -g '$glob' '$tree'"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load before: $(load)"
bash -c "$ours" 2>"$work/scanned" | sort >"$work/ours"
bash -c "$findcmd" | sort >"$work/find"
bash -c "$fdcmd" | sort >"$work/fd"
for peer in find fd; do
    if ! cmp -s "$work/ours" "$work/$peer"; then
        echo "the engine and $peer disagree:" >&2
        diff "$work/ours" "$work/$peer" | head -20 >&2
        exit 1
    fi
done
echo "agreement: $(wc -l <"$work/ours") files found by all three; $(cat "$work/scanned")"

hyperfine --style basic --warmup 3 --runs "${RUNS:-15}" --export-json "$work/times.json" \
    -n engine "$ours" -n find "$findcmd" -n fd "$fdcmd" >"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
read -r t_ours t_find t_fd < <(means "$work/times.json")
rss=$(peak "$build/bench/searchbench" "$tree")
read -r engine window ratio _ < <("$build/bench/guisearchbench" "$tree" "${GUI_RUNS:-5}" 2>/dev/null)
python3 - "$t_ours" "$t_find" "$t_fd" "$rss" "$engine" "$window" "$ratio" <<'PY'
import sys
ours, find, fd = (float(x) * 1000 for x in sys.argv[1:4])
rss = int(sys.argv[4])
engine, window, ratio = map(float, sys.argv[5:8])
print(f"engine {ours:.1f} ms, find {find:.1f} ms, fd {fd:.1f} ms")
print(f"engine/find {ours / find:.2f} (target <= 0.30), engine/fd {ours / fd:.2f} (target <= 0.60)")
print(f"engine peak memory {rss / 1024:.1f} MB")
print(f"window {window:.1f} ms vs engine {engine:.1f} ms in one process: {ratio:.2f} (target <= 1.50)")
PY
echo "load after: $(load)"
