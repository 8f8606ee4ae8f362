#!/usr/bin/env bash
# The interchange programs against netpbm and ImageMagick on the same
# pixels, a 4000 x 3000 24-bit photo-like picture: qlx2png against pamtopng,
# pnmtopng and convert (with the output sizes); png2qlx against pngtopam
# and convert reading the same PNG; qlxtopam and pamtoqlx against pamtopnm
# and convert on the PAM.  Time is the median of several runs (hyperfine),
# memory the peak resident size of the largest process (/usr/bin/time).
# Usage: bench/interchange_bench.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
size="${3:-4000x3000}"
samplegen="$build/tools/qlx_samplegen"
magick=/usr/bin/convert   # ImageMagick's own convert, whatever else PATH holds
for tool in "$build/bin/qlx2png" "$build/bin/png2qlx" "$build/bin/qlxtopam" "$build/bin/pamtoqlx" "$samplegen" \
  "$magick"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
for tool in pamtopng pnmtopng pngtopam pamtopnm hyperfine; do
  command -v "$tool" >/dev/null || { echo "missing peer tool $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }
# shellcheck source=bench/bench_common.sh
. "$root/bench/bench_common.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/interchange_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
bin="$build/bin"
w="${size%x*}"
h="${size#*x}"
"$samplegen" 2 24 "$w" "$h" pic.qlx
"$bin/qlxtopam" -o pic.pam pic.qlx
pamtopnm pic.pam > pic.ppm
"$bin/qlx2png" -o pic.png pic.qlx   # the PNG every reader gets

# row NAME COMMAND...: one table line; the command's output goes to out.* in
# $work, so its size can be shown.
row() {
  local name="$1"
  shift
  rm -f out.*
  read -r secs peak <<< "$(median_run sh -c "$*")"
  local bytes=""
  for f in out.*; do [ -e "$f" ] && bytes="$(stat -c %s "$f")"; done
  printf '%-34s %9s s %9s KiB %12s\n' "$name" "$secs" "$peak" "$bytes"
}

printf '%-34s %11s %13s %12s\n' "$size 24-bit" "median" "peak memory" "output bytes"
echo "-- to PNG"
row "qlx2png" "'$bin/qlx2png' -o out.png pic.qlx"
row "pamtopng (netpbm)" "pamtopng pic.pam > out.png"
row "pnmtopng (netpbm)" "pnmtopng pic.ppm > out.png"
row "convert (ImageMagick)" "'$magick' pic.pam out.png"
echo "-- from PNG"
row "png2qlx" "'$bin/png2qlx' -o out.qlx pic.png"
row "png2qlx -rle" "'$bin/png2qlx' -rle -o out.qlx pic.png"
row "pngtopam (netpbm)" "pngtopam pic.png > out.pam"
row "convert (ImageMagick) to PAM" "'$magick' pic.png out.pam"
echo "-- netpbm"
row "qlxtopam" "'$bin/qlxtopam' pic.qlx > out.pam"
row "pamtoqlx" "'$bin/pamtoqlx' pic.pam > out.qlx"
row "pamtoqlx -rle" "'$bin/pamtoqlx' -rle pic.pam > out.qlx"
row "pamtopnm (netpbm)" "pamtopnm pic.pam > out.ppm"
row "convert (ImageMagick) PAM to PPM" "'$magick' pic.pam out.ppm"
