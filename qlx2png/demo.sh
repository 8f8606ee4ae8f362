#!/usr/bin/env bash
# qlx2png demo: converts every sample picture to PNG (and one postage
# stamp), checks each PNG with pngcheck when it is installed, and shows
# what it says about a file that is no picture.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
out="$demo/qlx2png"
mkdir -p "$out"

for f in "$samples"/*.qlx; do
  name=$(basename "$f" .qlx)
  "$bin/qlx2png" -o "$out/$name.png" "$f"
done
"$bin/qlx2png" -stamp -o "$out/photo24_v2_stamp.png" "$samples/photo24_v2.qlx"

echo "qlx2png wrote these PNG files in $out:"
for f in "$out"/*.png; do
  check=""
  if command -v pngcheck >/dev/null; then
    check=$(pngcheck "$f" >/dev/null 2>&1 && echo "pngcheck: OK" || echo "pngcheck: FAILED")
  fi
  # width, height, bit depth and colour type from the PNG's header
  width=$(od -An -tu1 -j16 -N4 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  height=$(od -An -tu1 -j20 -N4 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  type=$(od -An -tu1 -j25 -N1 "$f" | tr -d ' ')
  case "$type" in 0) kind=grey ;; 2) kind=RGB ;; 3) kind=palette ;; 4) kind=grey+alpha ;; 6) kind=RGBA ;; *) kind="?" ;; esac
  printf '  %-24s %8d bytes  %4d x %-4d %-8s %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$width" "$height" "$kind" "$check"
done
printf 'not a picture' >"$out/text.qlx"
echo "A file that is no picture (exit status 1, no output):"
if "$bin/qlx2png" "$out/text.qlx" 2>"$out/message.txt"; then
  echo "  unexpectedly converted"
else
  echo "  $(cat "$out/message.txt")"
fi
rm -f "$out/message.txt" "$out/text.qlx"
