# Shared by the benchmark scripts: the tools, the Release build of the helpers, the tree.
#
#   BUILD_DIR  the build folder of the helpers (default build-bench beside this folder)
#   TREE       a tree to use instead of the generated one
#   SEED, ENTRIES  the generated tree (default 1998 and 300000); kept in BUILD_DIR between runs

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
seed=${SEED:-1998}
entries=${ENTRIES:-300000}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool" >&2; exit 1; }
    done
}

build_helpers() {
    local log
    log=$(mktemp)
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
            { cat "$log" >&2; exit 1; }
    fi
    cmake --build "$build" --target "$@" -j2 >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    rm -f "$log"
}

# The tree, generated once per seed and size; a half-made one is made again.
make_tree() {
    if [[ -n ${TREE:-} ]]; then
        tree=$TREE
        return
    fi
    tree=$build/tree-$seed-$entries
    if [[ ! -f $tree.done ]]; then
        rm -rf "$tree"
        python3 "$root/bench/treegen.py" "$tree" --seed "$seed" --entries "$entries" >"$tree.done.tmp"
        mv "$tree.done.tmp" "$tree.done"
    fi
    cat "$tree.done"
}

# Mean seconds of a hyperfine result file, one per command.
means() { python3 -c 'import json,sys; print(" ".join(str(r["mean"]) for r in json.load(open(sys.argv[1]))["results"]))' "$1"; }
# Peak resident set in kilobytes of one run of the command.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
