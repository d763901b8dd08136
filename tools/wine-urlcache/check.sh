#!/usr/bin/env bash
# Checks the tool's URL cache code against real Wine, on a machine made with wineboot:
#   1. a WinINet program fills the cache (pages, a sticky page, an entry without file, visited
#      pages, persistent cookies);
#   2. the tool deletes some entries (veltrane-urlcache, the code the eraser runs);
#   3. Wine lists the cache through WinINet again: exactly the other entries, their cached files
#      still there (a container Wine found inconsistent would have been wiped), the deleted
#      cookie gone and the other still given; Wine then adds entries again;
#   4. msiecfexport (libmsiecf-utils), when installed, reads the changed content index;
#   5. the tool registers erase.exe in RunOnce, and `wineboot --restart` runs it: the cache
#      folders are emptied and the RunOnce value is gone.
# Needs wine, wineboot, wineserver and x86_64-w64-mingw32-gcc (Debian wine, gcc-mingw-w64-x86-64).
#
#   tools/wine-urlcache/check.sh              builds in ./build beside this folder's parent
#   BUILD_DIR=dir tools/wine-urlcache/check.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
for tool in wine wineboot wineserver x86_64-w64-mingw32-gcc; do
    command -v "$tool" >/dev/null || { echo "check.sh needs $tool" >&2; exit 1; }
done

user=$(id -un)  # Wine names the profile folder and the cookies after the login
work=$(mktemp -d)
export WINEPREFIX=$work/machine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

cmake -S "$root" -B "$build" >"$work/build.log" 2>&1 &&
    cmake --build "$build" -j2 --target veltrane-urlcache erase >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
tool=$build/tools/wine-urlcache/veltrane-urlcache
x86_64-w64-mingw32-gcc -O2 -o "$work/fill.exe" "$here/fill.c" -lwininet
x86_64-w64-mingw32-gcc -O2 -o "$work/list.exe" "$here/list.c" -lwininet

failed=0
check() {  # description, expected, actual
    if [[ "$2" == "$3" ]]; then
        echo "ok   $1"
    else
        echo "FAIL $1"; echo "  expected: $2" | head -20; echo "  actual:   $3" | head -20
        failed=1
    fi
}
wine_list() {
    wine "$work/list.exe" http://keep.wine-check.test/ http://drop.wine-check.test/ | tr -d '\r'
    wineserver -w
}
entries() { grep '^entry ' | sed 's/^entry //' | sort; }
cache=$WINEPREFIX/drive_c/users/$user/AppData/Local/Microsoft/Windows
files() { (cd "$cache" && find INetCache INetCookies History -type f ! -name index.dat | sort); }

echo "making a machine with wineboot"
wineboot -i >"$work/wineboot.log" 2>&1
wineserver -w
wine "$work/fill.exe"
wineserver -w
before=$(wine_list)
files_before=$(files)
echo "$before" | sed 's/^/  wine: /'

listed=$("$tool" "$WINEPREFIX" list)
removed=("http://wine-check.test/a.html" "http://wine-check.test/sticky.js"
         "http://wine-check.test/nofile" "Visited: $user@http://wine-check.test/a.html"
         "Cookie:$user@drop.wine-check.test/")
"$tool" "$WINEPREFIX" delete "${removed[@]}"
check "the tool removed its entries and no other" \
    "$(echo "$before" | entries | grep -vxF -f <(printf '%s\n' "${removed[@]}"))" \
    "$("$tool" "$WINEPREFIX" list | cut -f2 | sort)"
# The cached files of the removed entries, by name.
gone=$(echo "$listed" | awk -F'\t' 'NR==FNR { r[$0]; next } ($2 in r) && $3 != "" { print "/" $3 }' \
    <(printf '%s\n' "${removed[@]}") -)

after=$(wine_list)
check "Wine lists exactly the remaining entries" \
    "$(echo "$before" | entries | grep -vxF -f <(printf '%s\n' "${removed[@]}"))" \
    "$(echo "$after" | entries)"
check "the cached files of the remaining entries are still there" \
    "$(echo "$files_before" | grep -vF -f <(echo "$gone"))" \
    "$(files)"
check "Wine still gives the kept cookie and not the deleted one" \
    "cookie http://keep.wine-check.test/ keep=yes
cookie http://drop.wine-check.test/ (none)" \
    "$(echo "$after" | grep '^cookie ')"

wine "$work/fill.exe"
wineserver -w
check "Wine adds entries to the changed containers" \
    "$(echo "$before" | entries)" "$(wine_list | entries)"

if command -v msiecfexport >/dev/null; then
    "$tool" "$WINEPREFIX" delete "http://wine-check.test/b.html" "http://wine-check.test/c.css"
    cp "$cache/INetCache/Content.IE5/index.dat" "$work/native.dat"
    printf 'Client UrlCache MMF Ver 5.2\0' | dd of="$work/native.dat" conv=notrunc status=none
    check "msiecfexport lists the remaining content entries" \
        "$("$tool" "$WINEPREFIX" list | awk -F'\t' '$1 == "content" { print $2 }' | sort)" \
        "$(msiecfexport "$work/native.dat" | sed -n 's/^Location[[:space:]]*: //p' | sort)"
else
    echo "skip msiecfexport (libmsiecf-utils) is not installed"
fi

VELTRANE_APP_DIR=$build "$tool" "$WINEPREFIX" register-erase
wineboot --restart >"$work/restart.log" 2>&1
wineserver -w
check "wineboot --restart ran erase.exe: the cache folders are empty" "" \
    "$(cd "$cache" && find INetCache/Content.IE5 INetCookies History -mindepth 1)"
check "Windows removed the RunOnce value" "" "$(grep -F '"Veltrane"=' "$WINEPREFIX/system.reg" || true)"
wine "$work/fill.exe"
wineserver -w
check "Wine makes new containers after the erase" "$(echo "$before" | entries)" \
    "$(wine_list | entries)"

exit $failed
