#!/usr/bin/env bash
# scaleqlx benchmark: a photo-like 24-bit picture at 4000 x 3000 (and
# 1000 x 750, for the memory) shrunk to half and grown by 1.5, against
# netpbm pamscale and ImageMagick convert -resize with the matching filters
# (box when shrinking, triangle when growing) on the same picture as PPM.
# Time is the median of several runs (hyperfine), memory the peak resident
# size (/usr/bin/time).  Usage: bench/scaleqlx_bench.sh [BUILD_DIR]
# Environment: RUNS (default 7), BENCH_DIR (folder for the pictures; default
# a fresh folder under TMPDIR or /tmp).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
scale="$build/bin/scaleqlx"
gen="$build/tools/qlx_samplegen"
runs="${RUNS:-7}"
# ImageMagick's own convert (a different program of that name may come first on PATH).
magick=/usr/bin/convert
for tool in "$scale" "$gen" "$magick"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
for tool in hyperfine pamscale python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }

if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"; mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/scaleqlx_bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# qlx_to_ppm IN OUT: the picture of an uncompressed 24-bit QLX file as a
# binary PPM, top line first.
qlx_to_ppm() {
  python3 - "$1" "$2" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
w = data[12] | data[13] << 8
h = data[14] | data[15] << 8
start = 18 + data[0] + (data[5] | data[6] << 8) * ((data[7] + 7) // 8)
line = w * 3
rows = [data[start + y * line:start + (y + 1) * line] for y in range(h)]
if not data[17] & 0x20:
    rows.reverse()
with open(sys.argv[2], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (w, h))
    for row in rows:
        rgb = bytearray(line)
        rgb[0::3] = row[2::3]
        rgb[1::3] = row[1::3]
        rgb[2::3] = row[0::3]
        out.write(rgb)
EOF
}

# median_s COMMAND: median wall time of COMMAND in seconds.
median_s() {
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json h.json "$1" >/dev/null 2>&1
  python3 -c 'import json; print("%.3f" % json.load(open("h.json"))["results"][0]["median"])'
}

# peak_kb COMMAND: median of three peak resident sizes in KB.
peak_kb() {
  local values=()
  for _ in 1 2 3; do
    /usr/bin/time -o mem.txt -f '%M' bash -c "exec $1" >/dev/null 2>&1
    values+=("$(tail -1 mem.txt)")
  done
  printf '%s\n' "${values[@]}" | sort -n | sed -n 2p
}

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }

printf '%-10s %-6s %-10s %10s %8s %11s %8s %11s %9s %9s %9s\n' \
  size job to scaleqlx_s x_pam pamscale_s x_magick convert_s peak_KB pam_KB magick_KB
for size in 4000x3000 1000x750; do
  w="${size%x*}"; h="${size#*x}"
  "$gen" 2 24 "$w" "$h" "in$w.qlx" --seed 7 >/dev/null
  qlx_to_ppm "in$w.qlx" "in$w.ppm"
  for job in half grow; do
    if [ "$job" = half ]; then
      nw=$((w / 2)); nh=$((h / 2)); filter_pam=box; filter_magick=Box
    else
      nw=$((w * 3 / 2)); nh=$((h * 3 / 2)); filter_pam=triangle; filter_magick=Triangle
    fi
    ours="$scale in$w.qlx out.qlx 0 0 $nw $nh"
    pam="pamscale -width $nw -height $nh -filter=$filter_pam in$w.ppm"
    im="$magick in$w.ppm -filter $filter_magick -resize ${nw}x${nh}! out_im.ppm"
    t_ours="$(median_s "$ours")"
    t_pam="$(median_s "bash -c '$pam > out_pam.ppm'")"
    t_im="$(median_s "$im")"
    m_ours="$(peak_kb "$ours")"
    m_pam="$(peak_kb "$pam")"
    m_im="$(peak_kb "$im")"
    printf '%-10s %-6s %-10s %10s %8s %11s %8s %11s %9s %9s %9s\n' \
      "$size" "$job" "${nw}x${nh}" "$t_ours" "$(ratio "$t_ours" "$t_pam")" "$t_pam" \
      "$(ratio "$t_ours" "$t_im")" "$t_im" "$m_ours" "$m_pam" "$m_im"
  done
  rm -f out.qlx out_pam.ppm out_im.ppm
done
echo "Times in s (median of $runs runs), memory in KB (peak resident size, median of 3)."
echo "x_pam, x_magick: scaleqlx time / their time (below 1: scaleqlx faster)."
echo "Folder: $work"
