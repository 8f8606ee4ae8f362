#!/usr/bin/env bash
# Runs every benchmark script of this folder against a release build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
for script in "$here"/*_bench.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script" .sh) =="
  bash "$script" "$build"
  echo
done
