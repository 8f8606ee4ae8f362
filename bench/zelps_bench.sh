#!/usr/bin/env bash
# ZelPs against netpbm's pnmtops (plain and -rle) on the same photo-like
# pictures: median wall time of several runs and peak memory.
# Usage: bench/zelps_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-7}"
zelps="$build/bin/ZelPs"
samplegen="$build/tools/qlx_samplegen"
pil_python=/usr/bin/python3
for tool in "$zelps" "$samplegen"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)"; exit 1; }
done
for tool in pnmtops hyperfine; do
  command -v "$tool" >/dev/null || { echo "missing peer tool $tool"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zelps_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

source "$root/bench/bench_common.sh"

# The grey picture as a PGM for pnmtops (rows top first), so both write a
# grey image of the same size.
make_pgm() {
  "$pil_python" - "$1" "$2" "$3" "$4" <<'PY'
import sys
from PIL import Image
src, dst, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(src, 'rb').read()[18:18 + w * h * 3]
Image.frombytes('RGB', (w, h), data, 'raw', 'BGR', 0, -1).convert('L').save(dst)
PY
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
size_of() { stat -c %s "$work/$1" 2>/dev/null || echo 0; }
printf '%-22s %-30s %9s %9s %10s %9s\n' "picture" "converter" "median s" "peak KiB" "output MB" "vs peer"
for size in 4000x3000 1000x750; do
  w="${size%x*}"; h="${size#*x}"
  "$samplegen" 2 24 "$w" "$h" "$work/photo24.qlx" >/dev/null
  make_pgm "$work/photo24.qlx" "$work/photo24.pgm" "$w" "$h"
  read -r hex_t hex_m < <(median_run sh -c 'pnmtops -nocenter photo24.pgm > netpbm.ps')
  hex_s="$(size_of netpbm.ps)"
  read -r rle_t rle_m < <(median_run sh -c 'pnmtops -nocenter -rle photo24.pgm > netpbm_rle.ps')
  rle_s="$(size_of netpbm_rle.ps)"
  mb() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 1e6 }'; }
  for job in "plain::photo24:2 24" "-C:-C:photo24:2 24" "-4:-4:photo24:2 24" "plain::mapped8:1 8" \
             "plain::photo24_rle:10 24" "-C:-C:photo24_rle:10 24"; do
    label="${job%%:*}"; rest="${job#*:}"; opt="${rest%%:*}"; rest="${rest#*:}"; pic="${rest%%:*}"; kind="${rest#*:}"
    [ -f "$work/$pic.qlx" ] || "$samplegen" $kind "$w" "$h" "$work/$pic.qlx" >/dev/null
    rm -f "$work"/"$pic".ps "$work"/"$pic".red "$work"/"$pic".grn "$work"/"$pic".blu "$work"/"$pic".wht
    if [ -n "$opt" ]; then
      read -r t m < <(median_run "$zelps" "$opt" "$pic.qlx")
    else
      read -r t m < <(median_run "$zelps" "$pic.qlx")
    fi
    if [ "$opt" = "-4" ]; then
      out=$(( $(size_of "$pic.red") + $(size_of "$pic.grn") + $(size_of "$pic.blu") + $(size_of "$pic.wht") ))
      peer="$hex_t"; vs="$(ratio "$t" "$(awk -v a="$hex_t" 'BEGIN { print 4 * a }')") (x4)"
    elif [ "$opt" = "-C" ]; then
      out="$(size_of "$pic.ps")"; vs="$(ratio "$t" "$rle_t") (rle)"
    else
      out="$(size_of "$pic.ps")"; vs="$(ratio "$t" "$hex_t")"
    fi
    printf '%-22s %-30s %9s %9s %10s %9s\n' "$size $pic" "ZelPs $label" "$t" "$m" "$(mb "$out")" "$vs"
  done
  printf '%-22s %-30s %9s %9s %10s %9s\n' "$size pgm" "pnmtops" "$hex_t" "$hex_m" "$(mb "$hex_s")" "1.00"
  printf '%-22s %-30s %9s %9s %10s %9s\n' "$size pgm" "pnmtops -rle" "$rle_t" "$rle_m" "$(mb "$rle_s")" "1.00"
  rm -f "$work"/*.qlx "$work"/*.ps "$work"/*.pgm "$work"/*.red "$work"/*.grn "$work"/*.blu "$work"/*.wht
done
echo "(vs peer: median time / pnmtops median on the same picture; -C against pnmtops -rle; -4 against four"
echo " pnmtops runs; $runs timed runs each; peak: largest process)"
