#!/usr/bin/env bash
# Three measures of the suite's plain speed, each side by side with its
# peer in one hyperfine run (medians), on every core:
#  - outputs: qlxtopam -o and pamtoqlx -o against cat writing the same bytes
#    to a new file and renaming it, with the programs' write calls
#    (strace -c) and their mean size;
#  - qlx2gif on 8-bit grey and 8-bit colour-mapped pictures against
#    pamtogif and GraphicsMagick on the same pixels;
#  - ZelPs's grey job against ppmtopgm | pnmtops.
# OLD_BIN, when set, names a folder of programs of an earlier build timed
# beside (outputs compared byte for byte where they should be the same).
# Usage: bench/speed_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-15}"
bin="$build/bin"
samplegen="$build/tools/qlx_samplegen"
old="${OLD_BIN:-}"
for tool in "$bin/qlxtopam" "$bin/pamtoqlx" "$bin/qlx2gif" "$bin/ZelPs" "$samplegen"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
done
for tool in pamtogif pamtopnm ppmtopgm pnmtops gm hyperfine strace; do
  command -v "$tool" >/dev/null || { echo "missing peer tool $tool" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/speed_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# compare LABEL COMMAND...: one hyperfine run of the commands (the first is
# ours); prints each median and its ratio to the last command's.
compare() {
  local label="$1"
  shift
  hyperfine --style none -N --warmup 2 --runs "$runs" --export-json hf.json "$@" >/dev/null 2>&1 ||
    hyperfine --style none --warmup 2 --runs "$runs" --export-json hf.json "$@" >/dev/null 2>&1
  python3 - "$label" "$@" <<'PY'
import json, sys
label, cmds = sys.argv[1], sys.argv[2:]
res = json.load(open('hf.json'))['results']
peer = res[-1]['median']
print(label)
for c, r in zip(cmds, res):
    print('  %8.1f ms  %5.2f x last   %s' % (1000 * r['median'], r['median'] / peer, c[-90:]))
PY
}

# writes COMMAND...: the write calls of one run and their mean size.
writes() {
  strace -f -c -e trace=write -o strace.txt "$@" >/dev/null 2>&1 || true
  local calls
  calls="$(awk '$NF == "write" { print $4 }' strace.txt)"
  echo "  write calls: ${calls:-0} for $(stat -c %s "$out_file") bytes ($(awk -v c="${calls:-1}" -v s="$(stat -c %s "$out_file")" 'BEGIN { printf "%.0f", s / c }') bytes a call)"
}

"$samplegen" 2 24 4000 3000 photo.qlx --noise 2 >/dev/null
"$bin/qlxtopam" -o photo.pam photo.qlx

echo "== outputs (36 MB) =="
out_file=out.pam
compare "qlxtopam -o" "$bin/qlxtopam -o out.pam photo.qlx" ${old:+"$old/qlxtopam -o out.pam photo.qlx"} \
  "sh -c 'cat photo.pam > new.pam && mv new.pam cat.pam'"
writes "$bin/qlxtopam" -o out.pam photo.qlx
[ -n "$old" ] && writes "$old/qlxtopam" -o out.pam photo.qlx
out_file=out.qlx
compare "pamtoqlx -o" "$bin/pamtoqlx -o out.qlx photo.pam" ${old:+"$old/pamtoqlx -o out.qlx photo.pam"} \
  "sh -c 'cat photo.qlx > new.qlx && mv new.qlx cat.qlx'"
writes "$bin/pamtoqlx" -o out.qlx photo.pam
[ -n "$old" ] && writes "$old/pamtoqlx" -o out.qlx photo.pam

echo "== qlx2gif, 4000x3000 =="
"$samplegen" 3 8 4000 3000 grey.qlx --noise 2 >/dev/null
"$samplegen" 1 8 4000 3000 mapped.qlx >/dev/null
"$bin/qlxtopam" -o grey.pam grey.qlx && pamtopnm grey.pam > grey.pgm
"$bin/qlxtopam" -o mapped.pam mapped.qlx && pamtopnm mapped.pam > mapped.ppm
for pic in grey mapped; do
  peer_in=grey.pgm
  [ "$pic" = mapped ] && peer_in=mapped.ppm
  compare "qlx2gif $pic" "$bin/qlx2gif $pic.qlx $pic.gif" ${old:+"$old/qlx2gif $pic.qlx ${pic}_old.gif"} \
    "sh -c 'pamtogif $peer_in > ${pic}_pamtogif.gif'" "gm convert $peer_in ${pic}_gm.gif"
  echo "  sizes: qlx2gif $(stat -c %s "$pic.gif"), pamtogif $(stat -c %s "${pic}_pamtogif.gif"), gm $(stat -c %s "${pic}_gm.gif")"
  [ -n "$old" ] && { cmp -s "$pic.gif" "${pic}_old.gif" && echo "  same bytes as the earlier build" || echo "  DIFFERENT from the earlier build"; }
done

echo "== ZelPs grey job, 4000x3000 24-bit =="
pamtopnm photo.pam > photo.ppm
mkdir -p ours earlier
cp photo.qlx ours/ && cp photo.qlx earlier/
compare "ZelPs" "sh -c 'cd ours && $bin/ZelPs photo.qlx'" ${old:+"sh -c 'cd earlier && $old/ZelPs photo.qlx'"} \
  "sh -c 'ppmtopgm photo.ppm | pnmtops -nocenter > peer.ps'"
echo "  sizes: ZelPs $(stat -c %s ours/photo.ps), pnmtops $(stat -c %s peer.ps)"
if [ -n "$old" ]; then
  cmp -s <(grep -av CreationDate ours/photo.ps) <(grep -av CreationDate earlier/photo.ps) &&
    echo "  same bytes as the earlier build (but the date)" || echo "  DIFFERENT from the earlier build"
fi
