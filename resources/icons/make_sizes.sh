#!/usr/bin/env bash
# Draws the icon at the sizes menus, panels and file managers ask for,
# besides the 48 and 256 that scripts/art/make_art.py paints: each from
# filmorel.svg by rsvg-convert (Debian's librsvg2-bin), which gives the same
# bytes on every run. The PNGs are committed, so building needs none of this;
# rerun it after the SVG changes.
#   bash resources/icons/make_sizes.sh
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 64 128; do
  rsvg-convert --width "$size" --height "$size" filmorel.svg --output "filmorel-$size.png"
done
