#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs them all at once, each for
# FUZZ_SECONDS (default 60), seeded with generated inputs and the committed
# corpus; new inputs that add coverage are merged into fuzz/corpus/<target>.
# Crashes are written to build-fuzz/crashes/ (FUZZ_BUILD names another
# build folder, FUZZ_JOBS the build's parallelism, default 4).  FUZZ_WORKERS
# (default 1) runs that many processes of each target on the shared corpus
# (libFuzzer's -jobs and -workers), so that a campaign uses every core: with
# all targets, give each about cores / targets, or more to the slow ones:
# FUZZ_WORKERS="1 qlxinfo_fuzz=4 kamvio_fuzz=3" gives those targets their
# own counts and every other one the first number.  The summary adds up the
# executions of a target's workers and shows the best coverage among them.
# FUZZ_SECONDS=0 runs nothing: it merges and reports the last run again.
# Usage: tools/fuzz.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
# the worker count of target $1 in FUZZ_WORKERS
workers_of() {
  local count=1 item
  for item in ${FUZZ_WORKERS:-1}; do
    case "$item" in
      "$1="*) count="${item#*=}"; break ;;
      *=*) ;;
      *) count="$item" ;;
    esac
  done
  case "$count" in '' | *[!0-9]*) echo "FUZZ_WORKERS: bad count for $1: $count" >&2; exit 2 ;; esac
  echo "$count"
}
cmake --log-level=WARNING -S "$root" --preset fuzz -B "$build"
cmake --build "$build" -j "${FUZZ_JOBS:-4}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$t")"); done
fi
for t in "${targets[@]}"; do workers_of "$t" >/dev/null; done   # every count checked before anything starts
"$build/tools/qlx_samplegen" --seeds "$build/seeds"
mkdir -p "$build/crashes" "$build/logs"
# where the targets whose jobs write named files put them (memory-backed when possible)
QLX_FUZZ_SCRATCH="$(mktemp -d /dev/shm/qlx-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
export QLX_FUZZ_SCRATCH
trap 'rm -rf "$QLX_FUZZ_SCRATCH"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$root/fuzz/corpus/$t"
  cp -n "$build"/seeds/* "$build/corpus/$t/" 2>/dev/null || true
  cp -n "$build/seeds/$t"/* "$build/corpus/$t/" 2>/dev/null || true
  dict="$root/fuzz/qlx.dict"
  [ -f "$root/fuzz/$t.dict" ] && dict="$root/fuzz/$t.dict"
  cp -n "$root/fuzz/corpus/$t"/* "$build/corpus/$t/" 2>/dev/null || true
  [ "$seconds" -gt 0 ] || continue   # 0: only merge and report the last run
  rm -rf "$build/logs/$t" "$build/logs/$t.log"
  mkdir -p "$build/logs/$t"
  options=("$build/corpus/$t" -max_total_time="$seconds" -dict="$dict" -print_final_stats=1
    -rss_limit_mb=2048 -close_fd_mask=1 -artifact_prefix="$build/crashes/$t-")
  # a target's own libFuzzer flags, one a line ('#' starts a comment line)
  if [ -f "$root/fuzz/$t.options" ]; then
    while IFS= read -r flag; do
      case "$flag" in '' | '#'*) ;; *) options+=("$flag") ;; esac
    done <"$root/fuzz/$t.options"
  fi
  workers="$(workers_of "$t")"
  if [ "$workers" -gt 1 ]; then
    # each worker logs to fuzz-<n>.log in the folder it starts in
    (cd "$build/logs/$t" && "$build/fuzz/$t" "${options[@]}" -jobs="$workers" -workers="$workers" \
      >"$build/logs/$t.log" 2>&1) &
  else
    "$build/fuzz/$t" "${options[@]}" >"$build/logs/$t/fuzz-0.log" 2>&1 &
  fi
done
wait || true
status=0
for t in "${targets[@]}"; do
  logs=("$build/logs/$t"/fuzz-*.log)
  runs=$(cat "${logs[@]}" 2>/dev/null | grep -a 'stat::number_of_executed_units' |
    awk '{n += $2} END {if (NR) print n}' || true)
  cov=$(for log in "${logs[@]}"; do grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" 2>/dev/null | tail -1; done |
    sort -k2,2n -k4,4n | tail -1 || true)
  # findings: crashes, leaks, out-of-memory and time-outs; a slow unit is
  # only reported (a machine that stalls makes every target write one)
  crash=$(find "$build/crashes" -name "$t-*" ! -name "$t-slow-unit-*" | wc -l)
  slow=$(find "$build/crashes" -name "$t-slow-unit-*" | wc -l)
  [ "$crash" -eq 0 ] || status=1
  # keep a minimal corpus with the same coverage in the repository
  "$build/fuzz/$t" -merge=1 "$root/fuzz/corpus/$t" "$build/corpus/$t" >/dev/null 2>&1 || true
  files=$(find "$root/fuzz/corpus/$t" -type f | wc -l)
  bytes=$(du -sb "$root/fuzz/corpus/$t" | cut -f1)
  printf '%-16s %12s runs  %-18s  corpus %5s files %8s bytes  %s findings  %s slow units\n' \
    "$t" "${runs:-?}" "${cov:-}" "$files" "$bytes" "$crash" "$slow"
done
exit $status
