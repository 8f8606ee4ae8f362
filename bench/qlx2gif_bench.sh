#!/usr/bin/env bash
# qlx2gif against netpbm and ImageMagick on the same photo-like pictures:
# 8-bit colour-mapped input against pamtogif of the same colours, 16-bit
# input against pnmquant 256 | pamtogif and convert -colors 256, each with
# and without dithering.  Time is the median of several runs (hyperfine),
# memory the peak resident size of the largest process (/usr/bin/time).
# Usage: bench/qlx2gif_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-7}"
qlx2gif="$build/bin/qlx2gif"
samplegen="$build/tools/qlx_samplegen"
magick=/usr/bin/convert   # ImageMagick's own convert, whatever else PATH holds
pil_python=/usr/bin/python3
for tool in "$qlx2gif" "$samplegen" "$magick"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
for tool in pamtogif pnmquant hyperfine gif2rgb; do
  command -v "$tool" >/dev/null || { echo "missing peer tool $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qlx2gif_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# median_run COMMAND...: "median_seconds peak_kib" of the command run in
# $work ($runs timed runs after a warm-up; peak: the largest of three runs).
median_run() {
  local cmd peak=0 m i
  cmd="$(printf '%q ' "$@")"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json hf.json "$cmd" >/dev/null 2>&1
  for ((i = 0; i < 3; i++)); do
    /usr/bin/time -f '%M' "$@" >/dev/null 2>time.err || true
    m="$(tail -n 1 time.err)"
    [ "$m" -gt "$peak" ] && peak="$m"
  done
  python3 -c 'import json,sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["median"])' hf.json | tr '\n' ' '
  echo "$peak"
}

# The pictures' colours as PPM files for the peers, rows top first.
make_ppm() {
  "$pil_python" - "$@" <<'EOF'
import sys
from PIL import Image
src, dst, w, h, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
data = open(src, 'rb').read()
if kind == 'mapped':
    m = data[18:18 + 768]
    im = Image.frombytes('P', (w, h), data[18 + 768:18 + 768 + w * h], 'raw', 'P', 0, -1)
    im.putpalette(bytes(b for i in range(256) for b in (m[3 * i + 2], m[3 * i + 1], m[3 * i])))
    im = im.convert('RGB')
else:
    im = Image.frombytes('RGB', (w, h), data[18:18 + 2 * w * h], 'raw', 'BGR;15', 0, -1)
im.save(dst)
EOF
}

# The GIF a converter wrote must decode.
check_gif() { gif2rgb -1 -o check.rgb "$1" >/dev/null 2>&1 || { echo "undecodable: $1" >&2; exit 1; }; rm -f check.rgb; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.1fx", b / a; else print "-" }'; }
row() { printf '%-24s %-44s %9s %9s %9s\n' "$@"; }

row "picture" "converter" "median s" "peak KiB" "qlx2gif"
for size in 4000x3000 1000x750; do
  w="${size%x*}"; h="${size#*x}"
  "$samplegen" 1 8 "$w" "$h" mapped8.qlx >/dev/null
  "$samplegen" 9 8 "$w" "$h" mapped8_rle.qlx >/dev/null
  "$samplegen" 2 16 "$w" "$h" photo16.qlx >/dev/null
  "$samplegen" 10 16 "$w" "$h" photo16_rle.qlx >/dev/null
  make_ppm mapped8.qlx mapped8.ppm "$w" "$h" mapped
  make_ppm photo16.qlx photo16.ppm "$w" "$h" photo

  # 8-bit: the picture's own palette, no reduction.
  read -r q_t q_m < <(median_run "$qlx2gif" mapped8.qlx out.gif)
  check_gif out.gif
  read -r qr_t qr_m < <(median_run "$qlx2gif" mapped8_rle.qlx out.gif)
  read -r nb_t nb_m < <(median_run sh -c 'pamtogif mapped8.ppm > netpbm.gif 2>/dev/null')
  check_gif netpbm.gif
  row "$size 8-bit" "qlx2gif (type 1)" "$q_t" "$q_m" ""
  row "$size 8-bit" "qlx2gif (type 9, run-length)" "$qr_t" "$qr_m" ""
  row "$size 8-bit" "netpbm pamtogif" "$nb_t" "$nb_m" "$(ratio "$q_t" "$nb_t")"

  # 16-bit: reduced to 256 colours, plain and dithered.
  for dither in plain dithered; do
    if [ "$dither" = plain ]; then
      read -r q_t q_m < <(median_run "$qlx2gif" photo16.qlx out.gif)
      check_gif out.gif
      read -r qr_t qr_m < <(median_run "$qlx2gif" photo16_rle.qlx out.gif)
      read -r nb_t nb_m < <(median_run sh -c 'pnmquant 256 photo16.ppm 2>/dev/null | pamtogif > netpbm.gif 2>/dev/null')
      read -r im_t im_m < <(median_run "$magick" photo16.ppm +dither -colors 256 magick.gif)
      nb_name="netpbm pnmquant 256 | pamtogif"
      im_name="ImageMagick convert +dither -colors 256"
    else
      read -r q_t q_m < <(median_run "$qlx2gif" /d photo16.qlx out.gif)
      check_gif out.gif
      read -r qr_t qr_m < <(median_run "$qlx2gif" /d photo16_rle.qlx out.gif)
      read -r nb_t nb_m < <(median_run sh -c 'pnmquant -fs 256 photo16.ppm 2>/dev/null | pamtogif > netpbm.gif 2>/dev/null')
      read -r im_t im_m < <(median_run "$magick" photo16.ppm -dither FloydSteinberg -colors 256 magick.gif)
      nb_name="netpbm pnmquant -fs 256 | pamtogif"
      im_name="ImageMagick convert -dither FS -colors 256"
    fi
    check_gif netpbm.gif
    check_gif magick.gif
    flag=""; [ "$dither" = dithered ] && flag="/d "
    row "$size 16-bit $dither" "qlx2gif ${flag}(type 2)" "$q_t" "$q_m" ""
    row "$size 16-bit $dither" "qlx2gif ${flag}(type 10, run-length)" "$qr_t" "$qr_m" ""
    row "$size 16-bit $dither" "$nb_name" "$nb_t" "$nb_m" "$(ratio "$q_t" "$nb_t")"
    row "$size 16-bit $dither" "$im_name" "$im_t" "$im_m" "$(ratio "$q_t" "$im_t")"
  done
  rm -f ./*.qlx ./*.ppm ./*.gif
done
echo "(qlx2gif: how many times faster qlx2gif on the uncompressed input is; $runs timed runs each; peak: largest process)"
