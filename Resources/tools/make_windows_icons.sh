#!/usr/bin/env bash
# Makes the Windows icon files from the PNG icons: APPICON (the program file's
# icon: 16 and 256 colours for old displays, 32-bit colour in every size) and
# APPICON01 (32-bit colour only). Needs ImageMagick. Run once after the PNG
# icons change; results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for s in 16 24 32 48 64 128; do
    cp "icons/bevra-$s.png" "$tmp/$s.png"
done
convert icons/bevra-128.png -filter Lanczos -resize 96x96 -strip "PNG32:$tmp/96.png"

# palette <size> <colours>: an indexed image with the transparent pixels kept.
palette() {
    echo "( $tmp/$1.png -colors $2 -type PaletteAlpha )"
}
# shellcheck disable=SC2046
convert $(palette 48 16) $(palette 32 16) $(palette 16 16) \
    $(palette 48 256) $(palette 32 256) $(palette 16 256) \
    "$tmp/128.png" "$tmp/96.png" "$tmp/64.png" "$tmp/48.png" "$tmp/32.png" "$tmp/16.png" \
    windows/bevra.ico
convert "$tmp/128.png" "$tmp/96.png" "$tmp/64.png" "$tmp/48.png" "$tmp/32.png" "$tmp/24.png" \
    "$tmp/16.png" windows/bevra-32bit.ico

# The bank file type's icon, which the installer registers for .vx4_bank.
for s in 16 24 32 48 64 128; do
    cp "icons/bank-$s.png" "$tmp/bank-$s.png"
done
convert icons/bank-128.png -filter Lanczos -resize 96x96 -strip "PNG32:$tmp/bank-96.png"
convert "$tmp/bank-128.png" "$tmp/bank-96.png" "$tmp/bank-64.png" "$tmp/bank-48.png" \
    "$tmp/bank-32.png" "$tmp/bank-24.png" "$tmp/bank-16.png" windows/bank.ico
