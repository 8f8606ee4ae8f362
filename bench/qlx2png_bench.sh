#!/usr/bin/env bash
# qlx2png against pamtopng, ImageMagick, GraphicsMagick, PIL and vips at
# their defaults, on a photo-like picture (gradients with mild noise), one
# core pinned (taskset) and on every core; output sizes; the single-core
# limit (libdeflate alone on the same filtered rows, tools/qlx_png_limit);
# peak memory by thread count and picture size; time against pixels.
# Times are hyperfine medians, all commands of a table in one hyperfine run
# so that the load of a shared machine falls on all of them alike.
# Usage: bench/qlx2png_bench.sh [BUILD_DIR] [RUNS] [CORE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-7}"
core="${3:-2}"   # the core of the pinned runs
bin="$build/bin"
samplegen="$build/tools/qlx_samplegen"
limit="$build/tools/qlx_png_limit"
pil_python=/usr/bin/python3
for tool in "$bin/qlx2png" "$bin/qlxtopam" "$samplegen" "$limit"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
done
for tool in pamtopng pamtopnm convert gm vips hyperfine taskset; do
  command -v "$tool" >/dev/null || { echo "missing peer tool $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qlx2png_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# picture W H [TYPE DEPTH]: photo.qlx, photo.pam and photo.ppm (a PGM for
# grey) of that size, 24-bit colour unless told.
picture() {
  "$samplegen" "${3:-2}" "${4:-24}" "$1" "$2" photo.qlx --noise 2 >/dev/null
  "$bin/qlxtopam" -o photo.pam photo.qlx
  pamtopnm photo.pam > photo.ppm
}

cat > pil_png.py <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2])
PY

# The jobs, label then shell command (each writes out_LABEL.png).
jobs=(
  "qlx2png" "$bin/qlx2png -o out_qlx2png.png photo.qlx"
  "pamtopng" "pamtopng photo.pam > out_pamtopng.png"
  "convert" "convert photo.pam out_convert.png"
  "gm" "gm convert photo.pam out_gm.png"
  "PIL" "$pil_python pil_png.py photo.ppm out_PIL.png"
  "vips" "vips copy photo.pam out_vips.png"
)

# table PREFIX: one hyperfine run of every job with PREFIX before it;
# prints label, median s, x qlx2png's, output bytes.
table() {
  local prefix="$1" args=() i
  for ((i = 0; i < ${#jobs[@]}; i += 2)); do args+=("$prefix${jobs[i + 1]}"); done
  hyperfine --style none --warmup 1 --runs "$runs" --export-json hf.json "${args[@]}" >/dev/null 2>&1
  python3 - "${jobs[@]}" <<'PY'
import json, os, sys
labels = sys.argv[1::2]
res = json.load(open('hf.json'))['results']
ours = res[0]['median']
for label, r in zip(labels, res):
    size = os.path.getsize('out_%s.png' % label)
    print('  %-9s %8.3f s  %6.2f x ours  %10d bytes' % (label, r['median'], r['median'] / ours, size))
PY
}

picture 4000 3000
echo "4000x3000 photo-like picture, 24-bit ($runs runs, medians)"
echo "one core (taskset -c $core):"
table "taskset -c $core "
echo "all cores:"
table ""
for png in out_*.png; do
  pngcheck -q "$png" >/dev/null 2>&1 || echo "  pngcheck refuses $png"
done

picture 4000 3000 3 8
echo "4000x3000 8-bit grey picture, all cores:"
table ""
picture 4000 3000

echo "single-core limit (libdeflate on the same filtered rows, level 4, taskset -c $core):"
taskset -c "$core" "$limit" photo.pam 4 1 "$runs" | sed 's/^/  /'

echo "peak memory (KiB) by QLX_THREADS, 4000x3000 (bound: 8 MiB + 4 MiB a thread):"
for t in 1 2 4 8 15; do
  m="$(QLX_THREADS=$t /usr/bin/time -f '%M' "$bin/qlx2png" -o out_mem.png photo.qlx 2>&1 | tail -n 1)"
  echo "  $t threads: $m KiB (bound $((8192 + 4096 * t)))"
done

echo "time against pixels (all cores, then one core; ms per megapixel):"
for size in 1000x750 2000x1500 4000x3000 8000x6000; do
  w="${size%x*}"; h="${size#*x}"
  picture "$w" "$h"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json hf.json \
    "$bin/qlx2png -o out_lin.png photo.qlx" "taskset -c $core $bin/qlx2png -o out_lin.png photo.qlx" >/dev/null 2>&1
  m="$(/usr/bin/time -f '%M' "$bin/qlx2png" -o out_lin.png photo.qlx 2>&1 | tail -n 1)"
  python3 - "$w" "$h" "$m" <<'PY'
import json, sys
w, h, m = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
r = json.load(open('hf.json'))['results']
mp = w * h / 1e6
print('  %5dx%-5d all %7.3f s (%5.1f ms/MP)  one %7.3f s (%5.1f ms/MP)  peak %s KiB'
      % (w, h, r[0]['median'], 1000 * r[0]['median'] / mp, r[1]['median'], 1000 * r[1]['median'] / mp, m))
PY
done
