#!/usr/bin/env bash
# scaleqlx demo: scales the sample pictures down and up, switches between
# compressed and uncompressed output, answers the prompts through a pipe,
# and shows a refusal.  Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$2"
out="$demo/scaleqlx"
mkdir -p "$out"
cd "$out"
samples=../samples

# header FILE: type, size and origin from the 18-byte header.
header() {
  od -An -tu1 -j2 -N1 "$1" | awk '{printf "type %-2d ", $1}'
  od -An -tu2 -j8 -N8 "$1" | awk '{printf "%5d x %-4d at (%d, %d)", $3, $4, $1, $2}'
}

run() {   # run OUTPUT ARGS...: scales and prints one line about the result
  local name="$1"; shift
  "$bin/scaleqlx" "$@" >/dev/null
  printf '  %-24s %s %9d bytes   scaleqlx %s\n' "$name" "$(header "$name")" "$(stat -c %s "$name")" "$*"
}

echo "Each sample scaled (the inputs are 640 x 480):"
run photo24_half.qlx "$samples/photo24.qlx" photo24_half.qlx 0 0 320 240
run photo24_grow.qlx "$samples/photo24.qlx" photo24_grow.qlx 0 0 960 720
run photo24_wide.qlx "$samples/photo24.qlx" photo24_wide.qlx 0 0 1280 240
run photo24_half_rle.qlx /c "$samples/photo24.qlx" photo24_half_rle.qlx 0 0 320 240
run photo24_from_rle.qlx /u "$samples/photo24_rle.qlx" photo24_from_rle.qlx 0 0 500 500
run photo32_thumb.qlx "$samples/photo32.qlx" photo32_thumb.qlx 0 0 64 48
run photo16_grow.qlx "$samples/photo16.qlx" photo16_grow.qlx 0 0 800 600
run mapped8_half.qlx "$samples/mapped8.qlx" mapped8_half.qlx 0 0 320 240
run mapped8_grow_rle.qlx /c "$samples/mapped8_rle.qlx" mapped8_grow_rle.qlx 0 0 1000 700
run photo24_v2_moved.qlx "$samples/photo24_v2.qlx" photo24_v2_moved.qlx 100 50 640 480
printf '  (photo24_v2.qlx itself has %d bytes: its format-2.0 trailer is not carried over)\n' \
  "$(stat -c %s "$samples/photo24_v2.qlx")"

echo "The prompts, answered through a pipe (left 12, bottom kept, width 200, height 150):"
printf '12\r\r200\r150\r' | "$bin/scaleqlx" "$samples/photo24.qlx" photo24_prompted.qlx | sed 's/^/  /'
printf '  %-24s %s\n' photo24_prompted.qlx "$(header photo24_prompted.qlx)"

echo "A grey-level picture is refused, and nothing is written:"
"$bin/scaleqlx" "$samples/grey8.qlx" grey8_half.qlx 0 0 320 240 | sed 's/^/  /' || true
[ -e grey8_half.qlx ] || echo "  (no grey8_half.qlx)"
echo "Results are in $out"
