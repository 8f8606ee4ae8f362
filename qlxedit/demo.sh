#!/usr/bin/env bash
# qlxedit demo: rewrites copies of the sample pictures in format 2.0 with
# -noprompt (old-format pictures get a created postage stamp, the format-2.0
# one keeps its own) and prints where each new trailer put its sections.
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$(cd "$2" && pwd)"
out="$demo/qlxedit"
mkdir -p "$out"

# Little-endian fields of a file, read with od.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

# The trailer of a format-2.0 file, read from its footer and extension area.
show_trailer() {
    local path="$1" size ext dev cc stamp scan
    size="$(stat -c %s "$path")"
    if [ "$size" -lt 26 ] || [ "$(tail -c 18 "$path" | head -c 17)" != "KESTRALUME-XFILE." ]; then
        echo "    old format (no footer)"
        return
    fi
    ext="$(u32 "$path" $((size - 26)))"
    dev="$(u32 "$path" $((size - 22)))"
    cc="$(u32 "$path" $((ext + 482)))"
    stamp="$(u32 "$path" $((ext + 486)))"
    scan="$(u32 "$path" $((ext + 490)))"
    echo "    file size $size bytes"
    printf '    extension area     at %9d  (size field %d)\n' "$ext" "$(u16 "$path" "$ext")"
    if [ "$dev" != 0 ]; then
        printf '    developer directory at %8d  (%d entries)\n' "$dev" "$(u16 "$path" "$dev")"
    else
        echo "    developer directory: none"
    fi
    if [ "$scan" != 0 ]; then printf '    scan-line table    at %9d\n' "$scan"; else echo "    scan-line table: none"; fi
    if [ "$stamp" != 0 ]; then
        printf '    postage stamp      at %9d  (%d x %d)\n' "$stamp" "$(u8 "$path" "$stamp")" "$(u8 "$path" $((stamp + 1)))"
    else
        echo "    postage stamp: none"
    fi
    if [ "$cc" != 0 ]; then printf '    color correction   at %9d\n' "$cc"; else echo "    color correction table: none"; fi
    printf '    footer             at %9d\n' $((size - 26))
}

for sample in "$demo"/samples/*.qlx; do
    name="$(basename "$sample")"
    cp "$sample" "$out/$name"
    echo "qlxedit -noprompt $name  ($(stat -c %s "$sample") bytes before)"
    if (cd "$out" && "$bin/qlxedit" -noprompt "$name" | sed 's/^/    | /'); then
        show_trailer "$out/$name"
    else
        echo "    qlxedit failed on $name"
    fi
done

# The same picture rewritten in the old format, and with the trailer's
# optional tables suppressed.
cp "$demo/samples/photo24_v2.qlx" "$out/photo24_v2_old.qlx"
(cd "$out" && "$bin/qlxedit" -noprompt -noextend photo24_v2_old.qlx > /dev/null)
echo "qlxedit -noprompt -noextend photo24_v2_old.qlx"
show_trailer "$out/photo24_v2_old.qlx"
cp "$demo/samples/photo24_v2.qlx" "$out/photo24_v2_bare.qlx"
(cd "$out" && "$bin/qlxedit" -noprompt -nodev -noscan -nocolor -nostamp photo24_v2_bare.qlx > /dev/null)
echo "qlxedit -noprompt -nodev -noscan -nocolor -nostamp photo24_v2_bare.qlx"
show_trailer "$out/photo24_v2_bare.qlx"

echo
echo "Rewritten pictures are in $out"
