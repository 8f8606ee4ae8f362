#!/usr/bin/env bash
# qlxedit benchmark: `qlxedit -noprompt` on 24-bit pictures of 4000 x 3000 and
# 1000 x 750, raw and run-length, old format (a stamp is created) and format
# 2.0 (the stamp is copied), timed against `cp` of the same file with
# hyperfine (medians; the three commands side by side in one run), and its
# peak memory from /usr/bin/time -v.
# Targets: raw 4000 x 3000 pictures within 1.15 x the time of cp, the others (run-length data is
# walked twice, small ones pay the start) within 3 x; peak memory under 4 MB and flat.
# cp is timed twice: onto a new name, and over an existing copy, which like
# the rewrite (whose new file is renamed over the old one) also pays for
# releasing the old file's blocks.  The time target is checked against the
# second; both ratios are printed.
# Usage: bench/qlxedit_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/bench_common.sh"
build="$(cd "${1:-build}" && pwd)"
runs="${2:-10}"
qlxedit="$build/bin/qlxedit"
samplegen="$build/tools/qlx_samplegen"
for tool in "$qlxedit" "$samplegen"; do
    if [ ! -x "$tool" ]; then
        echo "not built: $tool" >&2
        exit 1
    fi
done
for tool in hyperfine /usr/bin/time python3; do
    command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qlxedit_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

sizes="4000x3000 1000x750"
make_edit_inputs "$samplegen" "$qlxedit" $sizes

printf "%-22s %6s %11s %9s %7s %10s %7s %8s %10s\n" "input" "MB" "qlxedit ms" "cp new" "ratio" "cp over" "ratio" "peak KB" "cp peak KB"
status=0
for size in $sizes; do
    for kind in raw rle; do
        for form in old v2; do
            src="${kind}_${size}_${form}.qlx"
            mb="$(python3 -c 'import os,sys; print("%.1f" % (os.path.getsize(sys.argv[1]) / 1e6))' "$src")"
            hyperfine -N --runs "$runs" --warmup 2 --style none --export-json side.json \
                --prepare "cp $src work.qlx" "$qlxedit -noprompt work.qlx" \
                --prepare "rm -f copy.qlx" "cp $src copy.qlx" \
                --prepare "cp $src copy.qlx" "cp $src copy.qlx" > /dev/null
            python3 - side.json <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for name, r in zip(("edit.json", "cp.json", "cpover.json"), results):
    json.dump({"results": [r]}, open(name, "w"))
PY
            edit_ms="$(median_ms edit.json)"
            cp_ms="$(median_ms cp.json)"
            over_ms="$(median_ms cpover.json)"
            ratio_new="$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$edit_ms" "$cp_ms")"
            ratio="$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$edit_ms" "$over_ms")"
            cp "$src" work.qlx
            peak="$(peak_kb "$qlxedit" -noprompt work.qlx)"
            rm -f copy.qlx
            cp_peak="$(peak_kb cp "$src" copy.qlx)"
            printf "%-22s %6s %11s %9s %7s %10s %7s %8s %10s\n" "$src" "$mb" "$edit_ms" "$cp_ms" "$ratio_new" \
                "$over_ms" "$ratio" "$peak" "$cp_peak"
            limit=3.0
            [ "$kind" = raw ] && [ "$size" = 4000x3000 ] && limit=1.15
            if python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)' "$ratio" "$limit"; then :; else
                echo "  above $limit x the time of cp over an existing copy"; status=1
            fi
            if [ "$peak" -ge 4096 ]; then echo "  peak memory 4 MB or more"; status=1; fi
        done
    done
done
exit $status
