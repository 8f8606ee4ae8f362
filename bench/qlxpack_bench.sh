#!/usr/bin/env bash
# qlxpack benchmark: compress, -unpack and -32to24 of photo-like pictures at
# 4000 x 3000 and 1000 x 750, side by side in one hyperfine run with cp of
# the input over an existing copy (as the rename of the rewritten file
# replaces one), cp of the file the run writes (the output's size) likewise,
# and a copy flushed to disk (dd conv=fsync), since qlxpack flushes its
# output before the rename.  Time is the median of several runs, memory the
# peak resident size (/usr/bin/time).
# Target: within 1.4 x the cp of the larger of the two files (the input for
# compress and -32to24, the output for -unpack) at 4000 x 3000.
# Usage: bench/qlxpack_bench.sh [BUILD_DIR]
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

# side_by_side PREPARE COMMAND ...: one hyperfine run of the commands (each
# with its prepare command), their median wall times in ms, one a line.
side_by_side() {
  local args=()
  while [ $# -gt 0 ]; do args+=(--prepare "$1" "$2"); shift 2; done
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json h.json "${args[@]}" >/dev/null 2>&1
  python3 -c 'import json
for r in json.load(open("h.json"))["results"]: print("%.1f" % (r["median"] * 1000))'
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

ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
printf '%-10s %-5s %-8s %8s %9s %9s %6s %9s %6s %11s %6s %8s %6s\n' \
  size depth op input_MB median_ms cp_in_ms ratio cp_out_ms ratio cp_fsync_ms ratio peak_KB cp_KB
status=0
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
        compress) src="raw$depth.qlx"; dst="rle$depth.qlx"; cmd="$pack work.qlx" ;;
        unpack)   src="rle$depth.qlx"; dst="raw$depth.qlx"; cmd="$pack -unpack work.qlx" ;;
        32to24)   src="raw$depth.qlx"; dst="raw24.qlx"   # made just before, at this size
                  cmd="$pack -32to24 work.qlx" ;;
      esac
      times="$(side_by_side "cp $src work.qlx" "$cmd" \
                            "cp $src copy.qlx" "cp $src copy.qlx" \
                            "cp $dst copy.qlx" "cp $dst copy.qlx" \
                            "rm -f copy.qlx" "dd if=$src of=copy.qlx bs=64k conv=fsync status=none")"
      read -r t_op t_in t_out t_sync <<<"$(echo $times)"
      m_op="$(peak_kb "$cmd" "cp $src work.qlx")"
      m_cp="$(peak_kb "cp $src copy.qlx" "rm -f copy.qlx")"
      mb="$(python3 -c "import os; print('%.1f' % (os.path.getsize('$src') / 1e6))")"
      r_in="$(ratio "$t_op" "$t_in")"; r_out="$(ratio "$t_op" "$t_out")"; r_sync="$(ratio "$t_op" "$t_sync")"
      printf '%-10s %-5s %-8s %8s %9s %9s %6s %9s %6s %11s %6s %8s %6s\n' \
        "$size" "$depth" "$op" "$mb" "$t_op" "$t_in" "$r_in" "$t_out" "$r_out" "$t_sync" "$r_sync" "$m_op" "$m_cp"
      if [ "$size" = 4000x3000 ]; then
        larger="$t_in"
        python3 -c "import sys; sys.exit(0 if float('$t_out') > float('$t_in') else 1)" && larger="$t_out"
        if python3 -c "import sys; sys.exit(0 if $t_op <= 1.4 * $larger else 1)"; then :; else
          echo "  above 1.4 x the cp of the larger file"; status=1
        fi
      fi
    done
  done
done
echo "Times in ms (median of $runs runs), memory in KB (peak resident size, median of 3)."
echo "cp_in: cp of the input over a copy; cp_out: the same for a file of the output's size."
echo "qlxpack flushes its output to disk before the rename; cp does not, cp_fsync (dd conv=fsync) does."
echo "Folder: $work"
exit $status
