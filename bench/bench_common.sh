# Helpers the benchmark scripts share; sourced, not run.  median_run needs
# $work (the scratch folder) and $runs set by the script.

# median_run COMMAND...: times the command in $work with hyperfine ($runs
# runs after a warm-up) and measures its peak memory with /usr/bin/time over
# three more runs; prints "median_seconds peak_kib" (peak: the largest
# process of a run).
median_run() {
  local cmd peak=0 m i
  cmd="$(printf '%q ' "$@")"
  (cd "$work" && hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/hf.json" "$cmd" >/dev/null 2>&1)
  for ((i = 0; i < 3; i++)); do
    (cd "$work" && /usr/bin/time -f '%M' "$@" >/dev/null 2>"$work/time.err") || true
    m="$(tail -n 1 "$work/time.err")"
    [ "$m" -gt "$peak" ] && peak="$m"
  done
  python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/hf.json" | tr '\n' ' '
  echo "$peak"
}

# median_ms JSON: the median of a hyperfine JSON export, in milliseconds.
median_ms() {
  python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"
}

# peak_kb COMMAND...: the peak resident memory of one run, in kilobytes.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}

# make_edit_inputs SAMPLEGEN QLXEDIT SIZE...: in the current folder, raw and
# run-length 24-bit pictures of each size (WxH) in the old format
# (raw_SIZE_old.qlx, rle_SIZE_old.qlx) and in format 2.0 (..._v2.qlx: a copy
# rewritten once by qlxedit, which creates its stamp).
make_edit_inputs() {
  local samplegen="$1" qlxedit="$2" size w h kind
  shift 2
  for size in "$@"; do
    w="${size%x*}"; h="${size#*x}"
    "$samplegen" 2 24 "$w" "$h" "raw_${size}_old.qlx"
    "$samplegen" 10 24 "$w" "$h" "rle_${size}_old.qlx"
    for kind in raw rle; do
      cp "${kind}_${size}_old.qlx" "${kind}_${size}_v2.qlx"
      "$qlxedit" -noprompt "${kind}_${size}_v2.qlx" >/dev/null
    done
  done
}
