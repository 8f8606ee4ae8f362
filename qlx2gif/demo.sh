#!/usr/bin/env bash
# qlx2gif demo: converts the 8-bit and 16-bit sample pictures to GIF files
# (the 16-bit photo plain and dithered, and once on a larger logical
# screen), and shows what it says about a picture it cannot convert.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
out="$demo/qlx2gif"
mkdir -p "$out"

convert_one() {   # runs qlx2gif with its arguments; a failure is reported
  if ! "$bin/qlx2gif" "$@" >"$out/message.txt"; then
    echo "  qlx2gif $*: $(cat "$out/message.txt")"
  fi
}

for name in mapped8 mapped8_rle grey8 grey8_rle photo16; do
  convert_one "$samples/$name.qlx" "$out/$name.gif"
done
convert_one /d "$samples/photo16.qlx" "$out/photo16_dithered.gif"
convert_one "$samples/photo16.qlx" "$out/photo16_screen800x600.gif" 800 600

echo "qlx2gif wrote these GIF87a files in $out:"
for f in "$out"/*.gif; do
  # the logical screen and the colour table's size, from the file's own bytes
  width=$(od -An -tu2 -j6 -N2 "$f" | tr -d ' ')
  height=$(od -An -tu2 -j8 -N2 "$f" | tr -d ' ')
  flags=$(od -An -tu1 -j10 -N1 "$f" | tr -d ' ')
  printf '  %-28s %9d bytes  screen %4d x %-4d  %3d colours\n' "$(basename "$f")" "$(stat -c %s "$f")" \
    "$width" "$height" $((2 << (flags & 7)))
done
echo "A 24-bit picture is refused (exit status 1):"
if "$bin/qlx2gif" "$samples/photo24.qlx" "$out/photo24.gif" >"$out/message.txt"; then
  echo "  unexpectedly converted"
else
  echo "  $(cat "$out/message.txt")"
fi
rm -f "$out/message.txt"
