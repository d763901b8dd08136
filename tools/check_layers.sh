#!/usr/bin/env bash
# Fails when a source file includes a folder above its own layer:
# app -> features (tweaks, maintenance, iecleanup, security, help) -> ui -> stores -> platform.
# A feature never includes another feature; cli stands beside app and uses platform and stores;
# clean (veltrane-clean) stands beside app too and runs the features' cleaners.
# Inside platform the subsystems stack the same way:
# urlcache -> shell -> machine -> registry, files, helpfile -> text;
# the three in one row do not include one another.
set -u
cd "${1:-$(dirname "$0")/..}/src" || exit 2
features='tweaks maintenance iecleanup security help'
status=0

# The rank of a platform subsystem; a file may include only subsystems of a lower rank, or its own.
platform_rank() {
    case "$1" in
        text) echo 0 ;;
        registry|files|helpfile) echo 1 ;;
        machine) echo 2 ;;
        shell) echo 3 ;;
        urlcache) echo 4 ;;
        *) echo -1 ;;
    esac
}

for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    own=${file%%/*}
    case "$own" in
        platform) bad='stores ui app cli '"$features" ;;
        stores) bad='ui app cli '"$features" ;;
        ui) bad='app cli '"$features" ;;
        tweaks|maintenance|iecleanup|security|help)
            bad="app cli $(printf '%s\n' $features | grep -vx "$own" | tr '\n' ' ')" ;;
        cli) bad='app ui '"$features" ;;
        clean) bad='app cli ui' ;;
        *) continue ;;
    esac
    for layer in $bad; do
        found=$(grep -nE "^#include \"$layer/" "$file") || continue
        printf '%s\n' "$found" | sed "s|^|src/$file:|"
        status=1
    done
    # Every include of the platform layer names its subsystem folder.
    if found=$(grep -nE '^#include "platform/[^/]+"' "$file"); then
        printf '%s\n' "$found" | sed "s|^|src/$file: names no platform subsystem: |"
        status=1
    fi
    [ "$own" = platform ] || continue
    rest=${file#platform/}
    mine=${rest%%/*}
    rank=$(platform_rank "$mine")
    if [ "$rank" -lt 0 ]; then
        printf 'src/%s: lies in no platform subsystem folder\n' "$file"
        status=1
        continue
    fi
    while IFS=: read -r line used; do
        [ -n "$line" ] || continue
        [ "$used" = "$mine" ] && continue
        other=$(platform_rank "$used")
        if [ "$other" -lt 0 ] || [ "$other" -ge "$rank" ]; then
            printf 'src/%s:%s: platform/%s includes platform/%s\n' "$file" "$line" "$mine" "$used"
            status=1
        fi
    done < <(grep -nE '^#include "platform/[^/]+/' "$file" | sed -E 's|^([0-9]+):#include "platform/([^/]+)/.*|\1:\2|')
done
exit $status
