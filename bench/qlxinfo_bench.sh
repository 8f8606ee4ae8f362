#!/usr/bin/env bash
# qlxinfo benchmark: the text and the JSON report of 24-bit pictures of
# 4000 x 3000 and 1000 x 750, raw and run-length, old format and format 2.0
# (made by qlxedit -noprompt), timed with hyperfine (medians) against reading
# the whole file once (`cat FILE`, its output discarded by hyperfine), and peak memory from
# /usr/bin/time -v.  Raw data is measured from the header, run-length data is
# walked packet by packet through the shared scan-line reader, so only the
# run-length times grow with the picture.
# Targets: a run-length walk within 3 x the time of cat (which only copies
# the bytes out of the page cache); peak memory under 4 MB and the same at
# both sizes.
# Usage: bench/qlxinfo_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/bench_common.sh"
build="$(cd "${1:-build}" && pwd)"
runs="${2:-10}"
qlxinfo="$build/bin/qlxinfo"
qlxedit="$build/bin/qlxedit"
samplegen="$build/tools/qlx_samplegen"
for tool in "$qlxinfo" "$qlxedit" "$samplegen"; do
    if [ ! -x "$tool" ]; then
        echo "not built: $tool" >&2
        exit 1
    fi
done
for tool in hyperfine /usr/bin/time python3; do
    command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qlxinfo_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

sizes="4000x3000 1000x750"
make_edit_inputs "$samplegen" "$qlxedit" $sizes
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

printf "%-22s %6s %9s %9s %8s %7s %8s %9s\n" "input" "MB" "text ms" "json ms" "cat ms" "x cat" "peak KB" "json KB"
status=0
for size in $sizes; do
    for kind in raw rle; do
        for form in old v2; do
            src="${kind}_${size}_${form}.qlx"
            mb="$(python3 -c 'import os,sys; print("%.1f" % (os.path.getsize(sys.argv[1]) / 1e6))' "$src")"
            hyperfine -N --runs "$runs" --warmup 2 --style none --export-json text.json \
                "$qlxinfo $src" > /dev/null 2>&1
            hyperfine -N --runs "$runs" --warmup 2 --style none --export-json json.json \
                "$qlxinfo -json $src" > /dev/null 2>&1
            hyperfine -N --runs "$runs" --warmup 2 --style none --export-json cat.json \
                "cat $src" > /dev/null 2>&1
            text_ms="$(median_ms text.json)"
            json_ms="$(median_ms json.json)"
            cat_ms="$(median_ms cat.json)"
            x="$(ratio "$text_ms" "$cat_ms")"
            peak="$(peak_kb "$qlxinfo" "$src")"
            json_peak="$(peak_kb "$qlxinfo" -json "$src")"
            printf "%-22s %6s %9s %9s %8s %7s %8s %9s\n" "$src" "$mb" "$text_ms" "$json_ms" "$cat_ms" "$x" \
                "$peak" "$json_peak"
            if [ "$kind" = rle ] && ! python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= 3.0 else 1)' "$x"; then
                echo "  above 3 x the time of cat"; status=1
            fi
            if [ "$peak" -ge 4096 ] || [ "$json_peak" -ge 4096 ]; then echo "  peak memory 4 MB or more"; status=1; fi
        done
    done
done
exit $status
