#!/bin/sh
# Re-renders the committed icons from icon.svg (needs rsvg-convert and
# ImageMagick's convert; the build itself uses only the committed PNGs).
set -eu
cd "$(dirname "$0")"
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
rsvg-convert -w 512 -h 512 icon.svg -o icon.png
convert 32x32.png 128x128.png 128x128@2x.png icon.ico
