#!/usr/bin/env bash
# The demo: generates the sample pictures, then lets each built program show
# its main job on them.  The programs and their folders come from the
# build's programs.txt (programs.txt's order); each folder's demo.sh takes
# the bin folder and the demo folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
bin="$build/bin"
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
"$build/tools/qlx_samplegen" --demo "$demo/samples"
echo "Sample pictures (640 x 480) in $demo/samples:"
(cd "$demo/samples" && ls -l --time-style=+ | awk 'NR>1 {printf "  %-22s %9d bytes\n", $NF, $5}')
while read -r dir prog; do
  [ -f "$root/$dir/demo.sh" ] || continue
  if [ -x "$bin/$prog" ]; then
    echo
    echo "== $prog =="
    mkdir -p "$demo/$dir"
    bash "$root/$dir/demo.sh" "$bin" "$demo" </dev/null
  else
    echo
    echo "== $prog: not built yet =="
  fi
done < "$build/programs.txt"
