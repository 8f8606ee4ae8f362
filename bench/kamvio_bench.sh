#!/usr/bin/env bash
# Kamvio benchmark: a whole viewer run (driver start-up calls, a 64 x 64
# 24-bit stamp, the zoom) against a resident gravod, and the driver's
# snapshot and terminal view of its 1024 x 486 board.  Time is the median of
# several runs (hyperfine), memory the peak resident size (/usr/bin/time
# for Kamvio, VmHWM for the resident driver).  Usage: bench/kamvio_bench.sh [BUILD_DIR]
# Environment: RUNS (default 20).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
kamvio="$build/bin/Kamvio"
gravod="$build/bin/gravod"
gen="$build/tools/qlx_samplegen"
runs="${RUNS:-20}"
for tool in "$kamvio" "$gravod" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }

work="$(mktemp -d /tmp/kamvio_bench.XXXXXX)"
GRAVO_RUNTIME_DIR="$work/rt"
export GRAVO_RUNTIME_DIR
unset GRAVOCFG DISPLAYCFG
trap '"$gravod" --stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cd "$work"
"$gen" --demo samples >/dev/null
"$gravod"

# median_ms COMMAND [HYPERFINE_OPTION]: median wall time of COMMAND in milliseconds.
median_ms() {
  hyperfine -N --style none --warmup 2 --runs "$runs" ${2:-} --export-json h.json "$1" >/dev/null 2>&1
  python3 -c 'import json; print("%.2f" % (json.load(open("h.json"))["results"][0]["median"] * 1000))'
}

# peak_kb COMMAND: peak resident size of one run in KB.
peak_kb() {
  /usr/bin/time -o mem.txt -f '%M' $1 >/dev/null 2>&1
  tail -1 mem.txt
}

printf '%-44s %12s %12s\n' job "median ms" "peak KB"
printf '%-44s %12s %12s\n' "Kamvio, 64 x 64 x 24-bit stamp, zoom 2" \
  "$(median_ms "$kamvio samples/photo24_v2.qlx 2")" "$(peak_kb "$kamvio samples/photo24_v2.qlx 2")"
printf '%-44s %12s %12s\n' "Kamvio, driver missing" \
  "$(GRAVOCFG=I200 median_ms "$kamvio samples/photo24_v2.qlx" --ignore-failure)" "$(GRAVOCFG=I200 peak_kb "$kamvio samples/photo24_v2.qlx")"
printf '%-44s %12s %12s\n' "gravod --snapshot (1024 x 486 PNG)" \
  "$(median_ms "$gravod --snapshot $work/board.png")" "-"
printf '%-44s %12s %12s\n' "gravod --show (80 x 24 fallback)" \
  "$(median_ms "$gravod --show")" "$(peak_kb "$gravod --show")"
pid="$(cat "$GRAVO_RUNTIME_DIR/int-127.lock")"
printf '%-44s %12s %12s\n' "resident gravod after all of the above" "-" \
  "$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")"
