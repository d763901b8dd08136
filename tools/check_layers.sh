#!/usr/bin/env bash
# Fails when a source file includes a folder above its own layer:
# app -> features (tweaks, maintenance, iecleanup, security, help) -> ui -> stores -> platform.
# A feature never includes another feature; cli stands beside app and uses platform and stores.
set -u
cd "${1:-$(dirname "$0")/..}/src" || exit 2
features='tweaks maintenance iecleanup security help'
status=0
for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    own=${file%%/*}
    case "$own" in
        platform) bad='stores ui app cli '"$features" ;;
        stores) bad='ui app cli '"$features" ;;
        ui) bad='app cli '"$features" ;;
        tweaks|maintenance|iecleanup|security|help)
            bad="app cli $(printf '%s\n' $features | grep -vx "$own" | tr '\n' ' ')" ;;
        cli) bad='app ui '"$features" ;;
        *) continue ;;
    esac
    for layer in $bad; do
        found=$(grep -nE "^#include \"$layer/" "$file") || continue
        printf '%s\n' "$found" | sed "s|^|src/$file:|"
        status=1
    done
done
exit $status
