#!/usr/bin/env bash
# qlxtopam demo: every sample picture as a PAM (checked by netpbm's pamfile
# when it is installed), one through a netpbm pipeline to PNG, and what it
# says about a file that is no picture.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
out="$demo/qlxtopam"
mkdir -p "$out"

echo "qlxtopam wrote these PAM files in $out:"
for f in "$samples"/*.qlx; do
  name=$(basename "$f" .qlx)
  "$bin/qlxtopam" "$f" > "$out/$name.pam"
  tuple=$(sed -n 's/^TUPLTYPE //p' "$out/$name.pam" | head -1)
  printf '  %-20s %9d bytes  %s\n' "$name.pam" "$(stat -c %s "$out/$name.pam")" "$tuple"
done
if command -v pamfile >/dev/null; then
  echo "pamfile reads them:"
  pamfile "$out"/*.pam | sed 's/^/  /'
fi
if command -v pamscale >/dev/null && command -v pamtopng >/dev/null; then
  "$bin/qlxtopam" "$samples/photo24.qlx" | pamscale 0.5 | pamtopng > "$out/photo24_half.png"
  echo "qlxtopam photo24.qlx | pamscale 0.5 | pamtopng > photo24_half.png: $(stat -c %s "$out/photo24_half.png") bytes"
fi
echo "A file that is no QLX picture (exit status 1):"
printf 'not a picture' > "$out/text.qlx"
if "$bin/qlxtopam" "$out/text.qlx" > "$out/text.pam" 2> "$out/message.txt"; then
  echo "  unexpectedly converted"
else
  echo "  $(cat "$out/message.txt")"
fi
rm -f "$out/message.txt" "$out/text.qlx" "$out/text.pam"
