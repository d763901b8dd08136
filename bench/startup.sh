#!/usr/bin/env bash
# Start-up: the time from exec to the main window mapped on an X display, against a bare Qt
# window of the same size, in the same run and alternating, so that both meet the same load.
# Each program is started on a private Xvfb display by mapwait, which sees the map as the X
# server reports it. Veltrane opens its own default machine, made once before the runs.
# Prints the medians and the ratio.
# Needs Xvfb (Debian package xvfb), xcb's headers (libxcb1-dev) and Qt's xcb platform plugin.
#
#   bench/startup.sh [RUNS]            20 runs of each by default; builds in build-bench
#   BUILD_DIR=dir bench/startup.sh     uses (and builds in) another build folder
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs=${1:-20}
need Xvfb python3

work=$(mktemp -d)
xvfb=
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
build_helpers veltrane barewindow mapwait

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X${display#:} ]] && break
    sleep 0.1
done
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_DATA_HOME=$work/data HOME=$work
unset WINEPREFIX

# The first start makes the default machine; it is not timed.
"$build/bench/mapwait" "$build/veltrane" >/dev/null 2>"$work/stderr"

: >"$work/veltrane" && : >"$work/bare"
for _ in $(seq "$runs"); do
    "$build/bench/mapwait" "$build/veltrane" >>"$work/veltrane" 2>>"$work/stderr"
    "$build/bench/mapwait" "$build/bench/barewindow" >>"$work/bare" 2>>"$work/stderr"
done
[[ $(wc -l <"$work/veltrane") -eq $runs && $(wc -l <"$work/bare") -eq $runs ]] ||
    { cat "$work/stderr" >&2; exit 1; }
python3 - "$work/veltrane" "$work/bare" "$(load)" <<'PY'
import statistics, sys
tool = [float(x) for x in open(sys.argv[1])]
bare = [float(x) for x in open(sys.argv[2])]
t, b = statistics.median(tool), statistics.median(bare)
print(f"{'program':<12} {'median_ms':>10} {'min_ms':>8} {'max_ms':>8}")
print(f"{'veltrane':<12} {t:10.1f} {min(tool):8.1f} {max(tool):8.1f}")
print(f"{'bare window':<12} {b:10.1f} {min(bare):8.1f} {max(bare):8.1f}")
print(f"ratio {t / b:.2f} (load {sys.argv[3]}, {len(tool)} runs each)")
PY
