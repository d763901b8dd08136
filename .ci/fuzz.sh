#!/usr/bin/env bash
# A short fuzz pass over every target of a VELTRANE_FUZZ build (tests/fuzz): each runs for
# FUZZ_SECONDS (60) on its seeds and regression inputs, under the address and undefined-behaviour
# sanitizers. An input that breaks a target is kept in FUZZ_ARTIFACTS (fuzz-artifacts) and
# fails the pass; add it to tests/fuzz/regressions/<name>/ once mended. Prints executions and
# time per target.
#
#   .ci/fuzz.sh [BUILD_DIR]     BUILD_DIR defaults to build-fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
artifacts=${FUZZ_ARTIFACTS:-fuzz-artifacts}
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

targets=()
for target in "$build"/tests/fuzz/fuzz_*; do
    [[ -f $target && -x $target ]] && targets+=("$target")
done
[[ ${#targets[@]} -gt 0 ]] || { echo "no fuzz targets in $build (configure with -DVELTRANE_FUZZ=ON)" >&2; exit 1; }

failed=0
printf '%-10s %12s %8s %10s %8s\n' target executions seconds exec_per_s corpus
for target in "${targets[@]}"; do
    name=${target##*/fuzz_}
    inputs=(tests/fuzz/corpus/"$name")
    [[ -d tests/fuzz/regressions/$name ]] && inputs+=(tests/fuzz/regressions/"$name")
    mkdir -p "$work/$name"
    start=$(date +%s)
    status=0
    "$target" -max_total_time="$seconds" -max_len=16384 -timeout=30 -rss_limit_mb=2048 \
        -report_slow_units=600 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
        "$work/$name" "${inputs[@]}" >"$work/$name.log" 2>&1 || status=$?
    elapsed=$(( $(date +%s) - start ))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n1)
    corpus=$(find "$work/$name" -type f | wc -l)
    printf '%-10s %12s %8s %10s %8s\n' "$name" "${runs:-?}" "$elapsed" \
        "$(( ${runs:-0} / (elapsed > 0 ? elapsed : 1) ))" "$corpus"
    if [[ $status -ne 0 ]]; then
        failed=1
        echo "fuzz_$name failed (exit $status); its input is in $artifacts:" >&2
        tail -n 40 "$work/$name.log" >&2
    fi
done
exit $failed
