#!/usr/bin/env bash
# Installs the build into a folder of its own, as a package would, and checks what a desktop
# and a user get: a valid menu entry and AppStream file, icons, manual pages, and programs that
# run from their installed place and find their data there, not in the build tree.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
# cmake --install writes its list of installed files into the build tree, which the user who
# runs the tests may only read: the same install script runs with that list kept in $dest.
sed "s|file(WRITE \"$build/\${CMAKE_INSTALL_MANIFEST}\"|file(WRITE \"$dest/\${CMAKE_INSTALL_MANIFEST}\"|" \
    "$build/cmake_install.cmake" >"$dest/cmake_install.cmake"
grep -q "file(WRITE \"$dest/" "$dest/cmake_install.cmake" \
    || { echo "FAIL: the install script writes its manifest elsewhere" >&2; exit 1; }
DESTDIR="$dest" cmake -DCMAKE_INSTALL_PREFIX=/usr -P "$dest/cmake_install.cmake" >/dev/null
root=$dest/usr

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/veltrane bin/veltrane-reg bin/veltrane-clean share/veltrane/iespy.txt share/veltrane/machine/system.reg share/veltrane/veltrane.chm share/veltrane/ie-ads.reg share/veltrane/erase.exe \
         "share/veltrane/transmit between computers.avi" \
         share/applications/veltrane.desktop share/metainfo/io.github.harnbeck.Veltrane.metainfo.xml \
         share/icons/hicolor/scalable/apps/veltrane.svg share/icons/hicolor/48x48/apps/veltrane.png \
         share/man/man1/veltrane.1.gz share/man/man1/veltrane-reg.1.gz \
         share/man/man1/veltrane-clean.1.gz share/doc/veltrane/copyright \
         share/doc/veltrane/changelog.gz libexec/veltrane/erase.exe; do
    [ -e "$root/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/veltrane.png
    [ -s "$png" ] || fail "no ${size}x${size} icon"
done
# Hints too: one main category, so that the menu lists the tool once.
said=$(desktop-file-validate "$root/share/applications/veltrane.desktop" 2>&1) \
    || fail "the menu entry does not validate: $said"
[ -z "$said" ] || fail "the menu entry: $said"
appstreamcli validate --no-net "$root/share/metainfo/io.github.harnbeck.Veltrane.metainfo.xml" >/dev/null \
    || fail "the AppStream file does not validate"
# The copyright file is machine-readable: the format's header, every licence that a Files
# paragraph names has its text, and the zone list's makers and licence are there.
copyright=$root/share/doc/veltrane/copyright
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file does not start with the DEP-5 format line"
! grep -q '^[[:space:]]\+$' "$copyright" \
    || fail "the copyright file has a line of blanks where paragraphs need an empty one"
names=$(sed -n 's/^License: //p' "$copyright" | tr ' ' '\n' | grep -vx 'or\|and' | sort -u)
for name in $names; do
    awk -v n="$name" '$0 == "License: " n {getline; if ($0 ~ /^ /) found=1} END {exit !found}' \
        "$copyright" || fail "the copyright file names the licence $name without its text"
done
for want in 'Files: data/icons/\*' 'Files: share/veltrane/ie-ads.reg' \
            'Copyright: The EasyList authors (https://easylist.to/)' \
            'License: GPL-3+ or CC-BY-SA-3.0+'; do
    grep -q "^$want" "$copyright" || fail "the copyright file lacks: $want"
done

# The host binary erase.exe lives under libexec; the application's folder links to it.
[ "$(readlink "$root/share/veltrane/erase.exe")" = ../../libexec/veltrane/erase.exe ] \
    || fail "share/veltrane/erase.exe is not a relative link to libexec/veltrane/erase.exe"
for page in veltrane.1 veltrane-reg.1 veltrane-clean.1; do
    warnings=$(gzip -dc "$root/share/man/man1/$page.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

[ "$("$root/bin/veltrane-reg" --version)" = "veltrane-reg 1.2" ] || fail "veltrane-reg --version"
[ "$("$root/bin/veltrane-clean" --version)" = "veltrane-clean 1.2" ] || fail "veltrane-clean --version"
[ "$("$root/bin/veltrane" --version)" = "veltrane 1.2" ] || fail "veltrane --version"

# The installed veltrane makes its default machine from the installed template.
home=$dest/home
mkdir -p "$home"
env -u WINEPREFIX -u XDG_DATA_HOME -u VELTRANE_APP_DIR HOME="$home" QT_QPA_PLATFORM=offscreen \
    "$root/bin/veltrane" --check 2>"$dest/check.err" || { cat "$dest/check.err" >&2; fail "veltrane --check"; }
[ -f "$home/.local/share/veltrane/machine/system.reg" ] || fail "no default machine was made"
grep -q "^veltrane: Windows machine ~/.local/share/veltrane/machine (Windows 98" "$dest/check.err" \
    || { cat "$dest/check.err" >&2; fail "veltrane --check did not name its machine"; }
echo "installed and checked"
