#!/usr/bin/env bash
# ZelPs demo: an EPS file of the photo, a four-pass printer-colour
# separation of it, a compressed grey page, and (when Ghostscript is there)
# PNG previews of what each document prints.
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$2"
out="$demo/zelps"
mkdir -p "$out"
cp "$demo/samples/photo24.qlx" "$out/"
cd "$out"
"$bin/ZelPs" -e -X 4 -o photo24 photo24.qlx 2>/dev/null
"$bin/ZelPs" -4 -P -X 4 -o photo24_sep photo24.qlx 2>/dev/null
"$bin/ZelPs" -C -E -x 1 -y 1 -X 6 -o photo24_page photo24.qlx 2>/dev/null
rm -f photo24.qlx
echo "ZelPs wrote these documents in $out:"
for f in photo24.eps photo24_sep.cyn photo24_sep.mag photo24_sep.yel photo24_sep.blk photo24_page.ps; do
  printf '  %-22s %9d bytes  %s\n' "$f" "$(stat -c %s "$f")" "$(sed -n 2p "$f")"
done
echo "(photo24.eps: EPS, 4 inches wide; photo24_sep.*: cyan, magenta, yellow and black"
echo " separations; photo24_page.ps: compressed data, contrast transfer function, at 1,1 inch)"
if command -v gs >/dev/null; then
  for f in photo24.eps photo24_sep.cyn photo24_sep.blk photo24_page.ps; do
    gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=pnggray -r50 -sOutputFile="$f.png" "$f" >/dev/null 2>&1 &&
      echo "  preview: $f.png (Ghostscript, 50 dpi)"
  done
fi
