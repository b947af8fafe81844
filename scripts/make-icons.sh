#!/usr/bin/env bash
# Draws the PNG sizes of Tarvo's icon from its SVG; run after changing the
# SVG and commit the PNGs. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tarvo.svg -o "tarvo-$size.png"
done
