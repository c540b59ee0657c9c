#!/usr/bin/env bash
# Draws the icon of the bank file type: a sheet with a folded corner carrying
# the program icon. Needs ImageMagick. Run once; results are committed
# (icons/bank-SIZE.png).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert=/usr/bin/convert

# The sheet, 256x256: light paper, a dark outline, the top right corner folded.
"$convert" -size 256x256 xc:none \
    -fill '#f4f1ea' -stroke '#3a414f' -strokewidth 8 \
    -draw "polygon 40,12 172,12 224,64 224,244 40,244" \
    -fill '#d8d2c4' -draw "polygon 172,12 172,64 224,64" \
    "$tmp/sheet.png"
# The program icon in the lower part of the sheet.
"$convert" icons/bevra-128.png -resize 136x136 "$tmp/drum.png"
"$convert" "$tmp/sheet.png" "$tmp/drum.png" -geometry +64+88 -composite "$tmp/bank256.png"
for s in 16 24 32 48 64 128; do
    "$convert" "$tmp/bank256.png" -filter Lanczos -resize ${s}x${s} -strip "PNG32:icons/bank-${s}.png"
done
