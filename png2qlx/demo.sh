#!/usr/bin/env bash
# png2qlx demo: takes the PNGs qlx2png made of the samples back to QLX and
# checks that the round trip gives the same pixels (the PNGs of the
# originals and of the copies compare equal) and keeps the fields (qlxinfo
# shows the same fields); also converts one run-length and bottom-up.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$1"
demo="$2"
samples="$demo/samples"
pngs="$demo/qlx2png"
out="$demo/png2qlx"
mkdir -p "$out"

same=0
differ=0
for f in "$samples"/*.qlx; do
  name=$(basename "$f" .qlx)
  [ -f "$pngs/$name.png" ] || "$bin/qlx2png" -o "$pngs/$name.png" "$f"
  "$bin/png2qlx" -o "$out/$name.qlx" "$pngs/$name.png"
  "$bin/qlx2png" -o "$out/$name.png" "$out/$name.qlx"
  # the fields qlxinfo shows, less what depends on where things lie
  fields() { "$bin/qlxinfo" "$1" | grep -v -e '^[^ ].*bytes, QLX' -e 'offset' -e 'Image data' -e '^ *[0-9]\+ \+[0-9]\+ '; }
  if cmp -s "$pngs/$name.png" "$out/$name.png" && [ "$(fields "$f")" = "$(fields "$out/$name.qlx")" ]; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "  $name: the round trip changed something"
  fi
done
"$bin/png2qlx" -rle -bottomup -o "$out/photo24_rle_bottomup.qlx" "$pngs/photo24.png"
echo "png2qlx wrote these QLX files in $out:"
for f in "$out"/*.qlx; do
  printf '  %-28s %8d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
echo "QLX -> PNG -> QLX: $same pictures with the same pixels and fields, $differ changed"
rm -f "$out"/*.png
[ "$differ" -eq 0 ]
