#!/usr/bin/env bash
# The kill-during-save experiment: a 20 MB hive is changed and saved as the tool saves it
# (hivebench change-one), and the process is killed with SIGKILL at a random moment of its run,
# a few hundred times. After each kill the hive must be byte for byte either what it was before
# the run or the text the run set out to save; temporary files a killed save left beside it must
# be gone once the next save ran. Prints the counts.
# Needs python3 (for the random moments).
#
#   bench/crash.sh [KILLS]            300 kills by default; builds hivebench in build-bench
#   BUILD_DIR=dir bench/crash.sh      uses (and builds in) another build folder
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
kills=${1:-300}
need python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_helpers hivebench
bench=$build/bench/hivebench

prefix=$work/prefix
mkdir -p "$prefix"
"$bench" generate "$prefix/system.reg" 20
hive=$prefix/system.reg
expected=$work/expected.reg
temporaries() { find "$prefix" -maxdepth 1 -name '.system.reg.??????' | wc -l; }

# How long one run takes, so that the kills fall all along it.
start=$(date +%s%N)
"$bench" change-one "$prefix" "$expected"
run_ms=$(( ($(date +%s%N) - start) / 1000000 ))
delays=$(python3 -c "import random,sys; r=random.Random(9); n,t=int(sys.argv[1]),float(sys.argv[2]);
print(' '.join('%.4f' % r.uniform(0, t * 1.2 / 1000) for _ in range(n)))" "$kills" "$run_ms")

old=0 new=0 damaged=0 left=0 lingering=0
for delay in $delays; do
    cp "$hive" "$work/before.reg"
    rm -f "$expected"
    before_temporaries=$(temporaries)
    "$bench" change-one "$prefix" "$expected" &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if cmp -s "$hive" "$work/before.reg"; then
        old=$((old + 1))
    elif [[ -f $expected ]] && cmp -s "$hive" "$expected"; then
        new=$((new + 1))
    else
        damaged=$((damaged + 1))
        cp "$hive" "$root/crash-damaged-$damaged.reg"
        cp "$work/before.reg" "$hive"
    fi
    now_temporaries=$(temporaries)
    # A save that got past its clean-up removed what earlier kills left.
    (( now_temporaries > before_temporaries )) && left=$((left + 1))
    (( now_temporaries > 1 )) && lingering=$((lingering + 1))
done
"$bench" change-one "$prefix"
after=$(temporaries)

echo "hive of $(stat -c %s "$hive") bytes, one save run ${run_ms} ms, ${kills} kills"
echo "old hive whole:             $old"
echo "new hive whole:             $new"
echo "damaged:                    $damaged"
echo "kills that left a temporary file:            $left"
echo "times more than one temporary file was seen: $lingering"
echo "temporary files after the next whole save:   $after"
[[ $damaged -eq 0 && $after -eq 0 ]]
