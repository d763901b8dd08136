#!/bin/bash
# Renders the pictures in docs/ again, from the tests that draw them, headless. Needs a build
# with the test programs (default: build/). A picture a test names itself goes through a scratch
# folder (VELTRANE_SCREENSHOT_DIR) and is copied over the one in docs/ of the same name; the
# others are written straight to docs/ (VELTRANE_SCREENSHOT).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
docs=$root/docs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

# picture, test program, test function
one() {
  VELTRANE_SCREENSHOT="$docs/$1" "$build/tests/$2" "$3" >/dev/null
}
# test program, test function: every picture it saves lands in the scratch folder
named() {
  VELTRANE_SCREENSHOT_DIR="$scratch" "$build/tests/$1" "$2" >/dev/null
}

one screenshot.png app_tst_frmmain rendersTheWindow
one help-viewer.png help_tst_HelpViewer render
one disk-cleaner.png maintenance_tst_diskcleaner render
one disk-usage.png maintenance_tst_diskusage render
named iecleanup_tst_iecachelist render
named iecleanup_tst_ie2 render
named tweaks_tst_performancepanel fitsItsPlace
named tweaks_tst_miscpanel fitsItsPlace
named tweaks_tst_iepanel fitsItsPlace
named tweaks_tst_optimizer panelHasItsControls
# The finders' pictures show the lists a search of the default machine filled.
named maintenance_tst_finderdefaultmachine findAndRemoveLeaveEverythingElse
named maintenance_tst_shellbrowserpanel render

# The Internet Explorer folders window is saved under its form's name.
[ -f "$scratch/ie2.png" ] && mv "$scratch/ie2.png" "$scratch/default-ie-folders.png"
for picture in "$scratch"/*.png; do
  name=$(basename "$picture")
  if [ -f "$docs/$name" ]; then cp "$picture" "$docs/$name" && echo "docs/$name"; fi
done
