#!/usr/bin/env bash
# qlxedit demo: rewrites copies of the sample pictures in format 2.0 with
# -noprompt (old-format pictures get a created postage stamp, the format-2.0
# one keeps its own) and shows, with qlxinfo, where each new trailer put its
# sections.
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$(cd "$2" && pwd)"
out="$demo/qlxedit"
mkdir -p "$out"

# The trailer of a file, as qlxinfo lists its sections.
show_trailer() {
    "$bin/qlxinfo" "$1" | sed -n '/^Sections/,/^[^ S]/p' | sed '$d' | sed 's/^/    /'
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
