#!/usr/bin/env bash
# ZelTiff demo: converts every sample picture to an 8-bit grey TIFF, plus a
# big-endian, a negative and a contrast-enhanced variant of the photo.
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$2"
out="$demo/zeltiff"
mkdir -p "$out"
cp "$demo"/samples/*.qlx "$out"/
cd "$out"
for pic in *.qlx; do
  "$bin/ZelTiff" "$pic" 2>/dev/null || echo "  ZelTiff failed on $pic"
done
"$bin/ZelTiff" -m -o photo24_mm photo24.qlx 2>/dev/null
"$bin/ZelTiff" -N -o photo24_negative photo24.qlx 2>/dev/null
"$bin/ZelTiff" -E -o photo24_enhanced photo24.qlx 2>/dev/null
"$bin/ZelTiff" -b 40 -g 1.8 -o photo24_bright_gamma photo24.qlx 2>/dev/null
rm -f ./*.qlx
echo "ZelTiff wrote these grey TIFF files in $out:"
for f in *.tif; do
  printf '  %-28s %9d bytes\n' "$f" "$(stat -c %s "$f")"
done
echo "(photo24_mm.tif is in MM byte order; the others in II)"
