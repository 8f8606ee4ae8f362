#!/usr/bin/env bash
# The Python package: qlx.read against qlx_decode_image from C and PIL on
# qlx2png's PNG; qlx.batch files a second against one worker's rate and
# against xargs -P CORES qlx2png.  bench/python_bench.py does the work.
#   python_bench.sh [BUILD] [read|batch|all]  (CORES and FILES from the environment)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
which="${2:-all}"
if [ ! -d "$build/python/qlx" ]; then
  echo "python_bench: the qlx package was not built (python3-dev, python3-numpy, pybind11-dev)"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -std=c99 -I"$here/../include" "$here/qlx_decode_bench.c" -L"$build/capi" -lqlx -Wl,-rpath,"$build/capi" \
  -o "$work/qlx_decode_bench"
PYTHONPATH="$build/python" /usr/bin/python3 "$here/python_bench.py" "$build" "$work" "${CORES:-$(nproc)}" \
  "${FILES:-2000}" "$which"
