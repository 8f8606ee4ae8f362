#!/usr/bin/env bash
# qlxpack benchmark: compress, -unpack and -32to24 of photo-like pictures at
# 4000 x 3000 and 1000 x 750, each against cp of the same input file.
# Time is the median of several runs (hyperfine), memory the peak resident
# size (/usr/bin/time).  Usage: bench/qlxpack_bench.sh [BUILD_DIR]
# Environment: RUNS (default 9), BENCH_DIR (folder for the pictures; default
# a fresh folder under TMPDIR or /tmp).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
pack="$build/bin/qlxpack"
gen="$build/tools/qlx_samplegen"
runs="${RUNS:-9}"
for tool in "$pack" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }

if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"; mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/qlxpack_bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# median_ms COMMAND PREPARE: median wall time of COMMAND in milliseconds.
median_ms() {
  hyperfine -N --style none --warmup 1 --runs "$runs" --prepare "$2" --export-json h.json "$1" >/dev/null 2>&1
  python3 -c 'import json,sys; print("%.1f" % (json.load(open("h.json"))["results"][0]["median"] * 1000))'
}

# peak_kb COMMAND PREPARE: median of three peak resident sizes in KB.
peak_kb() {
  local values=()
  for _ in 1 2 3; do
    bash -c "$2"
    /usr/bin/time -o mem.txt -f '%M' $1 >/dev/null 2>&1
    values+=("$(tail -1 mem.txt)")
  done
  printf '%s\n' "${values[@]}" | sort -n | sed -n 2p
}

printf '%-10s %-5s %-8s %8s %9s %7s %6s %11s %6s %8s %6s\n' \
  size depth op input_MB median_ms cp_ms ratio cp_fsync_ms ratio peak_KB cp_KB
for size in 4000x3000 1000x750; do
  w="${size%x*}"; h="${size#*x}"
  for depth in 24 32; do
    "$gen" 2 "$depth" "$w" "$h" "raw$depth.qlx" --seed 7 >/dev/null
    cp "raw$depth.qlx" "rle$depth.qlx"
    "$pack" "rle$depth.qlx" >/dev/null
    ops="compress unpack"
    [ "$depth" = 32 ] && ops="$ops 32to24"
    for op in $ops; do
      case "$op" in
        compress) src="raw$depth.qlx"; cmd="$pack work.qlx" ;;
        unpack)   src="rle$depth.qlx"; cmd="$pack -unpack work.qlx" ;;
        32to24)   src="raw$depth.qlx"; cmd="$pack -32to24 work.qlx" ;;
      esac
      t_op="$(median_ms "$cmd" "cp $src work.qlx")"
      t_cp="$(median_ms "cp $src copy.qlx" "rm -f copy.qlx")"
      t_sync="$(median_ms "dd if=$src of=copy.qlx bs=64k conv=fsync status=none" "rm -f copy.qlx")"
      m_op="$(peak_kb "$cmd" "cp $src work.qlx")"
      m_cp="$(peak_kb "cp $src copy.qlx" "rm -f copy.qlx")"
      mb="$(python3 -c "import os; print('%.1f' % (os.path.getsize('$src') / 1e6))")"
      ratio="$(python3 -c "print('%.2f' % ($t_op / $t_cp))")"
      ratio_sync="$(python3 -c "print('%.2f' % ($t_op / $t_sync))")"
      printf '%-10s %-5s %-8s %8s %9s %7s %6s %11s %6s %8s %6s\n' \
        "$size" "$depth" "$op" "$mb" "$t_op" "$t_cp" "$ratio" "$t_sync" "$ratio_sync" "$m_op" "$m_cp"
    done
  done
done
echo "Times in ms (median of $runs runs), memory in KB (peak resident size, median of 3)."
echo "qlxpack flushes its output to disk before the rename; cp does not, cp_fsync (dd conv=fsync) does."
echo "Folder: $work"
