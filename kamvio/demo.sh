#!/usr/bin/env bash
# Kamvio demo: starts a resident gravod in a scratch runtime folder, shows a
# sample picture's postage stamp on its board, draws the board in this
# terminal, saves it as a PNG file and stops the driver.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
out="$demo/kamvio"
mkdir -p "$out"
GRAVO_RUNTIME_DIR="$(mktemp -d /tmp/gravo-demo.XXXXXX)"
export GRAVO_RUNTIME_DIR
unset GRAVOCFG DISPLAYCFG
trap '"$bin/gravod" --stop >/dev/null 2>&1 || true; rm -rf "$GRAVO_RUNTIME_DIR"' EXIT
rm -f "$out/gravod.log"

run() { echo "\$ $(basename "$1") ${*:2}"; "$@"; }

run "$bin/gravod" --log "$out/gravod.log"
cd "$samples"
run "$bin/Kamvio" photo24_v2 7
run "$bin/gravod" --show
run "$bin/gravod" --snapshot "$out/board.png"
echo "Driver log ($out/gravod.log), one line per call:"
head -13 "$out/gravod.log" | sed 's/^/  /'
echo "  ... $(grep -c '^687 ' "$out/gravod.log") rows of 687 in all, then:"
tail -1 "$out/gravod.log" | sed 's/^/  /'
run "$bin/gravod" --stop
echo "With the driver stopped:"
run "$bin/Kamvio" photo24_v2 || echo "(exit status $?)"
echo "Board snapshot: $out/board.png ($(stat -c %s "$out/board.png") bytes, 1024 x 486 RGB)"
