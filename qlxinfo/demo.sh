#!/usr/bin/env bash
# qlxinfo demo: looks inside a sample picture, then inside copies of it after
# qlxedit (format 2.0 with a created stamp, drawn in the terminal) and after
# qlxpack (run-length packets), and shows the JSON a script reads.
# Usage: demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin="$(cd "$1" && pwd)"
demo="$(cd "$2" && pwd)"
out="$demo/qlxinfo"
mkdir -p "$out"
cd "$out"

# The lines of a report that change between the steps.
summary() {
    "$bin/qlxinfo" "$1" | awk '
        /^[^ ].*: [0-9]+ bytes, QLX/ || /^Image data:/ || /^warning:/ || /^Warnings:/ { print "    " $0 }
        /^Sections/ { listing = 1; print "    " $0; next }
        /^[^ ]/ { listing = 0 }
        listing { print "    " $0 }'
}

cp "$demo/samples/photo24.qlx" photo24.qlx
echo "qlxinfo photo24.qlx  (the sample as generated: old format, raw pixels)"
summary photo24.qlx

echo
echo "after qlxedit -noprompt photo24.qlx  (rewritten in format 2.0 with a created stamp)"
"$bin/qlxedit" -noprompt photo24.qlx > /dev/null
summary photo24.qlx
echo "  qlxinfo -stamp photo24.qlx, the stamp as drawn:"
"$bin/qlxinfo" -stamp photo24.qlx | sed -n '/^Postage stamp (/,$p' | sed 's/^/    /'

echo
cp "$demo/samples/photo24.qlx" photo24_packed.qlx
echo "after qlxpack photo24_packed.qlx  (the image data as run-length packets)"
"$bin/qlxpack" photo24_packed.qlx > /dev/null
summary photo24_packed.qlx

echo
echo "The whole report of the format-2.0 sample:"
"$bin/qlxinfo" "$demo/samples/photo24_v2.qlx" | sed "s|$demo/samples/||; s/^/    /"

echo
echo "qlxinfo -json, as a script reads it (three files, one missing):"
cp "$demo/samples/grey8_rle.qlx" grey8_rle.qlx
set +e
"$bin/qlxinfo" -json photo24.qlx grey8_rle.qlx missing.qlx > report.json 2> errors.txt
status=$?
set -e
python3 - report.json <<'EOF'
import json, sys
for f in json.load(open(sys.argv[1])):
    if not f["qlx"]:
        print("    %-16s %s" % (f["file"], f["error"]["message"]))
        continue
    d = f["image_data"]
    packets = "" if d["packets"] is None else ", %d packets" % d["packets"]
    sections = ", ".join(s["kind"] for s in f["sections"])
    print("    %-16s format %-4s %-10s %8d bytes%s; sections: %s" % (
        f["file"], f["format"], d["form"], d["length"], packets, sections))
EOF
echo "    exit status $status (a file could not be opened); the full JSON is in $out/report.json"
