#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Remakes the seed corpora of the WebP, HEIF and TIFF decoders from one small
# piece of a sample photo, with Debian's own tools (webp, libheif-examples,
# libavif-bin, libtiff-tools, netpbm, libvips-tools).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
vips crop ../data/chelsea.png "$tmp/small.png" 200 100 24 16
vips crop ../data/chelsea.png "$tmp/small.jpg" 200 100 24 16
mkdir -p corpus/webp_decode corpus/heif_decode corpus/tiff_decode
cwebp -quiet -lossless "$tmp/small.png" -o corpus/webp_decode/seed-lossless.webp
cwebp -quiet -q 60 "$tmp/small.png" -o corpus/webp_decode/seed-lossy.webp
heif-enc -q 40 "$tmp/small.jpg" -o corpus/heif_decode/seed-small.heic >/dev/null
heif-enc -A -q 40 "$tmp/small.jpg" -o corpus/heif_decode/seed-small.avif >/dev/null
vips copy "$tmp/small.png" "corpus/tiff_decode/seed-rgb-lzw.tif[compression=lzw]"
vips colourspace "$tmp/small.png" "corpus/tiff_decode/seed-grey-deflate.tif[compression=deflate]" b-w
vips copy "$tmp/small.png" "corpus/tiff_decode/seed-rgb-tiled.tif[tile,tile-width=16,tile-height=16]"
# The row reader's other roads: one strip for the whole picture, separate
# planes, and alpha, straight and premultiplied.
tiffcp -c zip -r 16 corpus/tiff_decode/seed-rgb-lzw.tif corpus/tiff_decode/seed-rgb-one-strip.tif
tiffcp -p separate -r 5 corpus/tiff_decode/seed-rgb-lzw.tif corpus/tiff_decode/seed-rgb-separate.tif
vips bandjoin_const "$tmp/small.png" "$tmp/alpha.v" 128
vips copy "$tmp/alpha.v" "corpus/tiff_decode/seed-rgba.tif[compression=lzw]"
vips copy "$tmp/alpha.v" "corpus/tiff_decode/seed-rgba-premultiplied.tif[compression=lzw,premultiply]"
pngtopnm "$tmp/small.png" | ppmquant 16 2>/dev/null | pnmtotiff -indexbits=4 > corpus/tiff_decode/seed-palette.tif 2>/dev/null
