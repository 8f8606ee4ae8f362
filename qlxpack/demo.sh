#!/usr/bin/env bash
# qlxpack demo: packs and unpacks copies of the sample pictures in place and
# shows the sizes before and after.  Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
out="$demo/qlxpack"
mkdir -p "$out"
size() { stat -c %s "$1"; }

echo "Compress (copies in $out, each packed in place, then unpacked again):"
printf '  %-22s %10s %10s  %s\n' file original packed "unpacked again"
for name in photo24 photo32 photo16 mapped8 grey8; do
  cp "$samples/$name.qlx" "$out/$name.qlx"
  before=$(size "$out/$name.qlx")
  "$bin/qlxpack" "$out/$name.qlx" >/dev/null
  packed=$(size "$out/$name.qlx")
  cp "$out/$name.qlx" "$out/${name}_packed.qlx"
  "$bin/qlxpack" -unpack "$out/$name.qlx" >/dev/null
  if cmp -s "$out/$name.qlx" "$samples/$name.qlx"; then same="identical to the sample"; else same="DIFFERS from the sample"; fi
  printf '  %-22s %10d %10d  %s\n' "$name.qlx" "$before" "$packed" "$same"
done

echo "Unpack the run-length samples:"
printf '  %-22s %10s %10s\n' file packed unpacked
for name in photo24_rle mapped8_rle grey8_rle; do
  cp "$samples/$name.qlx" "$out/$name.qlx"
  before=$(size "$out/$name.qlx")
  "$bin/qlxpack" -unpack "$out/$name.qlx" >/dev/null
  printf '  %-22s %10d %10d\n' "$name.qlx" "$before" "$(size "$out/$name.qlx")"
done

echo "Reduce 32 to 24 bits:"
cp "$samples/photo32.qlx" "$out/photo32_to24.qlx"
before=$(size "$out/photo32_to24.qlx")
"$bin/qlxpack" -32to24 "$out/photo32_to24.qlx" >/dev/null
printf '  %-22s %10d -> %d bytes\n' photo32_to24.qlx "$before" "$(size "$out/photo32_to24.qlx")"

echo "A format-2.0 file is refused and left as it is:"
cp "$samples/photo24_v2.qlx" "$out/photo24_v2.qlx"
"$bin/qlxpack" "$out/photo24_v2.qlx" | sed 's/^/  /' || true
cmp -s "$out/photo24_v2.qlx" "$samples/photo24_v2.qlx" && echo "  photo24_v2.qlx unchanged"
echo "Results are in $out"
