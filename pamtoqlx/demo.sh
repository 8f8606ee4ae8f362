#!/usr/bin/env bash
# pamtoqlx demo: the sample pictures to PAM and back (plain, run-length and
# bottom-up), each round trip checked pixel for pixel, then netpbm's own
# PBM, PGM and PPM when netpbm is installed, and a malformed input.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
out="$demo/pamtoqlx"
mkdir -p "$out"

# the raster of a PAM (everything after ENDHDR)
raster() { sed '1,/^ENDHDR$/d' "$1"; }

echo "Round trips QLX -> PAM -> QLX -> PAM, pixels compared:"
for f in "$samples"/*.qlx; do
  name=$(basename "$f" .qlx)
  "$bin/qlxtopam" "$f" > "$out/$name.pam"
  for opts in "" "-rle" "-rle -bottomup"; do
    tag=$(echo "$opts" | tr -d '-' | tr ' ' '_')
    qlx="$out/${name}_pam${tag:+_$tag}.qlx"
    # shellcheck disable=SC2086
    "$bin/pamtoqlx" $opts -o "$qlx" "$out/$name.pam"
    "$bin/qlxtopam" "$qlx" > "$out/back.pam"
    if cmp -s <(raster "$out/$name.pam") <(raster "$out/back.pam"); then result=same; else result=DIFFERENT; fi
    printf '  %-28s %9d bytes  %s\n' "$(basename "$qlx")" "$(stat -c %s "$qlx")" "$result"
  done
done
rm -f "$out/back.pam"
if command -v pnmtoplainpnm >/dev/null && command -v ppmtopgm >/dev/null && command -v pgmtopbm >/dev/null; then
  echo "netpbm's own pictures:"
  pamtopnm < "$out/photo24.pam" > "$out/netpbm.ppm"
  ppmtopgm "$out/netpbm.ppm" > "$out/netpbm.pgm"
  pgmtopbm "$out/netpbm.pgm" > "$out/netpbm.pbm"
  pnmtoplainpnm "$out/netpbm.pgm" > "$out/netpbm_plain.pgm"
  for f in netpbm.ppm netpbm.pgm netpbm.pbm netpbm_plain.pgm; do
    "$bin/pamtoqlx" < "$out/$f" > "$out/$f.qlx"
    printf '  %-28s %9d bytes\n' "$f.qlx" "$(stat -c %s "$out/$f.qlx")"
  done
fi
echo "A truncated PPM (exit status 1, no output):"
printf 'P6\n640 480\n255\nabc' > "$out/short.ppm"
if "$bin/pamtoqlx" -o "$out/short.qlx" "$out/short.ppm" 2> "$out/message.txt"; then
  echo "  unexpectedly converted"
else
  echo "  $(cat "$out/message.txt")"
  [ -e "$out/short.qlx" ] && echo "  short.qlx was left behind"
fi
rm -f "$out/message.txt" "$out/short.ppm"
