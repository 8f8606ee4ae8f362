#!/usr/bin/env bash
# libqlx's reading speed and memory.  On 4000 x 3000 24-bit photo-like
# pictures: qlx_decode_image into QLX_RGB8 of a raw picture against
# read(2) of the same file's bytes into memory; of a run-length one against
# qlxtopam's program path to /dev/null; and row reading (qlx_read_row, one
# row buffer) at 1000 x 750 to 4000 x 3000, whose peak memory stays flat.
# The driver (bench/capi_decode.c) is built here against the build's
# static libqlx.a and the public header alone.
# Usage: bench/capi_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-10}"
samplegen="$build/tools/qlx_samplegen"
for tool in "$samplegen" "$build/bin/qlxtopam" "$build/capi/libqlx.a"; do
  [ -e "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "missing peer tool hyperfine" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }
# shellcheck source=bench/bench_common.sh
. "$root/bench/bench_common.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/capi_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
cc -std=c99 -O2 -Wall -Wextra -Werror -I"$root" "$root/bench/capi_decode.c" "$build/capi/libqlx.a" -lstdc++ -o decode
"$samplegen" 2 24 4000 3000 raw.qlx
"$samplegen" 10 24 4000 3000 rle.qlx
for size in 1000x750 2000x1500 4000x3000; do "$samplegen" 10 24 "${size%x*}" "${size#*x}" "rows_$size.qlx"; done

# pair NAME A B: medians of A and B in one hyperfine run, and A / B.
pair() {
  local name="$1" a="$2" b="$3"
  hyperfine --style none --warmup 2 --runs "$runs" --export-json pair.json "$a" "$b" >/dev/null 2>&1
  python3 - "$name" pair.json <<'PY'
import json, sys
r = json.load(open(sys.argv[2]))["results"]
a, b = r[0]["median"] * 1000, r[1]["median"] * 1000
print("| %s | %.1f | %.1f | %.2f |" % (sys.argv[1], a, b, a / b))
PY
}

echo "| job | libqlx ms | against ms | ratio |"
echo "|---|---|---|---|"
pair "qlx_decode_image RGB8, raw 24-bit, against read(2) of the file" "./decode decode raw.qlx" "./decode read raw.qlx"
pair "qlx_decode_image RGB8, run-length 24-bit, against qlxtopam to /dev/null" "./decode decode rle.qlx" \
  "$build/bin/qlxtopam rle.qlx -o /dev/null"
# the second of two decodes into one buffer: the decode without the first
# touch of fresh memory (a caller that reuses its buffer)
twice() {
  local kind="$1" against="$2" label="$3"
  hyperfine --style none --warmup 2 --runs "$runs" --export-json twice.json "./decode decode $kind.qlx" \
    "./decode twice $kind.qlx" "$against" >/dev/null 2>&1
  python3 - "$kind" "$label" twice.json <<'PY'
import json, sys
r = [x["median"] * 1000 for x in json.load(open(sys.argv[3]))["results"]]
print("| qlx_decode_image RGB8, %s, into a buffer in use (second of two decodes) | %.1f | %.1f (%s) | %.2f |"
      % (sys.argv[1], r[1] - r[0], r[2], sys.argv[2], (r[1] - r[0]) / r[2]))
PY
}
twice raw "./decode read raw.qlx" "read(2)"
twice rle "$build/bin/qlxtopam rle.qlx -o /dev/null" "qlxtopam"
echo
echo "| row reading, run-length 24-bit | peak KiB |"
echo "|---|---|"
for size in 1000x750 2000x1500 4000x3000; do
  echo "| $size | $(peak_kb ./decode rows "rows_$size.qlx") |"
done
echo "| (qlx_decode_image of 4000x3000, for scale) | $(peak_kb ./decode decode rows_4000x3000.qlx) |"
