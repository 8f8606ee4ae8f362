#!/usr/bin/env bash
# ZelTiff against the netpbm and ImageMagick grey-TIFF pipelines on the same
# photo-like pictures: median wall time of several runs and peak memory.
# Usage: bench/zeltiff_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-7}"
zeltiff="$build/bin/ZelTiff"
samplegen="$build/tools/qlx_samplegen"
pil_python=/usr/bin/python3
for tool in "$zeltiff" "$samplegen"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)"; exit 1; }
done
# ImageMagick itself, not a stand-in of the same name earlier on the PATH
magick=/usr/bin/convert
for tool in ppmtopgm pamtotiff "$magick" hyperfine; do
  command -v "$tool" >/dev/null || { echo "missing peer tool $tool"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zeltiff_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

source "$root/bench/bench_common.sh"

# A PPM of the 24-bit picture for the peers (rows top first, RGB).
make_ppm() {
  "$pil_python" - "$1" "$2" "$3" "$4" <<'EOF'
import sys
from PIL import Image
src, dst, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(src, 'rb').read()[18:18 + w * h * 3]
Image.frombytes('RGB', (w, h), data, 'raw', 'BGR', 0, -1).save(dst)
EOF
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '%-26s %-36s %10s %10s %9s\n' "picture" "converter" "median s" "peak KiB" "vs netpbm"
for size in 4000x3000 1000x750; do
  w="${size%x*}"; h="${size#*x}"
  "$samplegen" 2 24 "$w" "$h" "$work/photo24.qlx" >/dev/null
  make_ppm "$work/photo24.qlx" "$work/photo24.ppm" "$w" "$h"
  read -r nb_t nb_m < <(median_run sh -c 'ppmtopgm photo24.ppm | pamtotiff > netpbm.tif')
  read -r im_t im_m < <(median_run "$magick" photo24.ppm -colorspace gray magick.tif)
  for kind in "2 24 photo24" "2 16 photo16" "1 8 mapped8" "10 24 photo24_rle"; do
    set -- $kind
    [ -f "$work/$3.qlx" ] || "$samplegen" "$1" "$2" "$w" "$h" "$work/$3.qlx" >/dev/null
    read -r zt_t zt_m < <(median_run "$zeltiff" "$3.qlx")
    printf '%-26s %-36s %10s %10s %9s\n' "$size $3" "ZelTiff" "$zt_t" "$zt_m" "$(ratio "$zt_t" "$nb_t")"
  done
  printf '%-26s %-36s %10s %10s %9s\n' "$size ppm" "netpbm ppmtopgm | pamtotiff" "$nb_t" "$nb_m" "1.00"
  printf '%-26s %-36s %10s %10s %9s\n' "$size ppm" "ImageMagick convert -colorspace gray" "$im_t" "$im_m" "$(ratio "$im_t" "$nb_t")"
  rm -f "$work"/*.qlx "$work"/*.tif "$work"/*.ppm
done
echo "(vs netpbm: median time / netpbm median on the same picture; $runs timed runs each; peak: largest process)"
