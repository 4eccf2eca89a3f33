#!/usr/bin/env bash
# Regenerates the PNG and ICO images of resources/images/ from their SVG drawings
# (resources/art/ and the logo), rendered by Qt's SVG renderer; the results are
# committed, so a normal build needs neither this script nor ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -fPIC -O1 -o "$tmp/svgtopng" tools/svgtopng.cpp $(pkg-config --cflags --libs Qt5Gui Qt5Svg)
export QT_QPA_PLATFORM=offscreen
"$tmp/svgtopng" resources/art/status_enable.svg resources/images/status_enable.png 32
"$tmp/svgtopng" resources/art/status_disenable.svg resources/images/status_disenable.png 32
"$tmp/svgtopng" resources/images/logo.svg resources/images/logo.png 256
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do "$tmp/svgtopng" resources/images/logo.svg "$tmp/logo$s.png" "$s"; done
convert $(for s in "${sizes[@]}"; do echo "$tmp/logo$s.png"; done) resources/images/logo.ico
