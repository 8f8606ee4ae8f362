#!/usr/bin/env bash
# qlxedit demo: rewrites copies of the sample pictures in format 2.0 with
# -noprompt (old-format pictures get a created postage stamp, the format-2.0
# one keeps its own) and prints where each new trailer put its sections.
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$(cd "$2" && pwd)"
out="$demo/qlxedit"
mkdir -p "$out"

# The trailer of a format-2.0 file, read from its footer and extension area.
show_trailer() {
    python3 - "$1" <<'EOF'
import os, struct, sys
path = sys.argv[1]
size = os.path.getsize(path)
with open(path, "rb") as f:
    data = f.read()
ext_off, dev_off = struct.unpack_from("<II", data, size - 26)
sig = data[size - 18:size - 1]
if sig != b"KESTRALUME-XFILE.":
    print("    old format (no footer)")
    sys.exit(0)
cc_off, stamp_off, scan_off = struct.unpack_from("<III", data, ext_off + 482)
print("    file size %d bytes" % size)
print("    extension area     at %9d  (size field %d)" % (ext_off, struct.unpack_from("<H", data, ext_off)[0]))
if dev_off:
    count = struct.unpack_from("<H", data, dev_off)[0]
    print("    developer directory at %8d  (%d entries)" % (dev_off, count))
else:
    print("    developer directory: none")
print("    scan-line table    at %9d" % scan_off if scan_off else "    scan-line table: none")
if stamp_off:
    w, h = data[stamp_off], data[stamp_off + 1]
    print("    postage stamp      at %9d  (%d x %d)" % (stamp_off, w, h))
else:
    print("    postage stamp: none")
print("    color correction   at %9d" % cc_off if cc_off else "    color correction table: none")
print("    footer             at %9d" % (size - 26))
EOF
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
