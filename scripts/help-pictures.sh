#!/usr/bin/env bash
# Renders the pictures of the help pages: every page and dialog with the
# example project, German and English, offscreen (no display needed).
#   scripts/help-pictures.sh [HELPDIR [BUILDDIR]]
# HELPDIR gets pictures/*.png (German) and en/pictures/*.png (English); it
# defaults to the help folder the build stages (build/share/NorvexAdmin/Help),
# which is what the program run from the build and the package use. Fails
# when a page or dialog cannot be rendered. The same run pictures the whole
# window on every page at 800x600 and at 1600x1000 in both languages, for
# checking the layout: BUILDDIR/layout-pictures/{de,en}/<page>-<size>.png
# (NORVEX_LAYOUT_PICTURES chooses another folder; these are not help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${2:-$root/build}"
out="${1:-$build/share/NorvexAdmin/Help}"
tool="$build/bin/helppictures"
[ -x "$tool" ] || { echo "help-pictures: $tool is missing; build the target helppictures first" >&2; exit 1; }
exec "$tool" --project "$root/examples/demo/Demo.xml" --home "$root/examples/home" \
  --module "$build/bin/NorvexAdmin.ENU" --layout "${NORVEX_LAYOUT_PICTURES:-$build/layout-pictures}" "$out"
