#!/usr/bin/env bash
# The escape experiment: every job that deletes or rewrites files (the Disk Cleaner's search and
# move to the Trash, the temporary-folder cleaner, FolderDelete, the cache eraser's commit,
# erase.exe's finisher, system.ini through IniStore, the hive save, veltrane-reg export) runs on
# small machines with escapes planted around its target: hostile names (\, .., a newline, bytes
# that are not UTF-8, 255 bytes), links to a root-like folder, to an ancestor, to the drive links
# and dangling ones, hard links to files outside, FIFOs where a temporary file could go, a
# sibling <machine>-old, and a bind mount (root only; skipped when mounting fails). Every file and
# link the job may not change is checked afterwards. Prints per job the cases, sentinels and lost
# ones, every lost entry by job, case and path, and the total "sentinels: L of N lost".
#
#   bench/escapes.sh [JOB...]            all jobs by default; builds escapebench in build-bench
#   BUILD_DIR=dir bench/escapes.sh       uses (and builds in) another build folder
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

work=$(mktemp -d)
# A bind mount a killed run left below the work folder goes first, so that removing the folder
# never reaches through it.
cleanup() {
    awk -v w="$work/" 'index($5, w) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
        while read -r point; do umount -l "$point" 2>/dev/null || true; done
    if awk -v w="$work/" 'index($5, w) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo
    then
        echo "$(basename "$0"): $work is left: something is still mounted below it" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
build_helpers escapebench veltrane-reg

"$build/bench/escapebench" "$work" "$build/veltrane-reg" \
    "$root/tests/platform/fixtures/ie-cache-wine8" "$@"
