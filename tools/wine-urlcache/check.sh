#!/usr/bin/env bash
# Checks the tool's URL cache code against real Wine, on a machine made with wineboot:
#   1. a WinINet program fills the cache (pages, a sticky page, an entry without file, visited
#      pages, persistent cookies);
#   2. the tool deletes some entries (veltrane-urlcache, the code the eraser runs);
#   3. Wine lists the cache through WinINet again: exactly the other entries, their cached files
#      still there (a container Wine found inconsistent would have been wiped), the deleted
#      cookie gone and the other still given; Wine then adds entries again;
#   4. msiecfexport (libmsiecf-utils), when installed, reads the changed content index;
#   5. the tool registers erase.exe in RunOnce, and `wineboot --restart` runs it: the cached
#      files no entry lists are gone, every entry Wine lists and its file (the kept cookie too)
#      and the content container's folders are still there, and the RunOnce value is gone.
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

# Files no entry lists, as a removal leaves them when Windows still held the file.
content_dirs=$(cd "$cache/INetCache/Content.IE5" && find . -mindepth 1 -type d | sort)
first_dir=$(echo "$content_dirs" | head -1)
echo lost >"$cache/INetCache/Content.IE5/$first_dir/lost[0].html"
echo lost >"$cache/INetCookies/ABCD1234.txt"
listed_before_restart=$(wine_list | entries)
files_before_restart=$(files | grep -v -e 'lost\[0\]\.html$' -e 'ABCD1234\.txt$')
VELTRANE_APP_DIR=$build "$tool" "$WINEPREFIX" register-erase
wineboot --restart >"$work/restart.log" 2>&1
wineserver -w
check "wineboot --restart ran erase.exe: the files no entry lists are gone" "" \
    "$(files | grep -e 'lost\[0\]\.html$' -e 'ABCD1234\.txt$' || true)"
check "every entry and its cached file is kept, the kept cookie included" \
    "$listed_before_restart
$files_before_restart" "$(wine_list | entries)
$(files)"
check "the content container keeps its folders" "$content_dirs" \
    "$(cd "$cache/INetCache/Content.IE5" && find . -mindepth 1 -type d | sort)"
check "Windows removed the RunOnce value" "" "$(grep -F '"Veltrane"=' "$WINEPREFIX/system.reg" || true)"
wine "$work/fill.exe"
wineserver -w
check "Wine adds entries again after the erase" "$(echo "$before" | entries)" \
    "$(wine_list | entries)"

exit $failed
