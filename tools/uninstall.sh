#!/usr/bin/env bash
# Removes what `make install` put under a prefix: each file named in the
# build's install_files.txt (paths relative to the prefix), nothing else.
# A path ending in / names a folder of the suite's own (include/qlx/),
# removed when it is empty after the files.
# Usage: tools/uninstall.sh LIST ROOT, where ROOT is $DESTDIR$PREFIX.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 LIST ROOT" >&2
  exit 2
fi
list=$1
root=$2
if [ ! -f "$list" ]; then
  echo "uninstall: $list is missing; configure the build first" >&2
  exit 1
fi
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  target="$root/$path"
  case "$path" in
    */)
      if [ -d "$target" ] && [ -z "$(ls -A "$target")" ]; then
        echo "-- Removing: $target"
        rmdir -- "$target"
      fi
      continue
      ;;
  esac
  if [ -e "$target" ] || [ -L "$target" ]; then
    echo "-- Removing: $target"
    rm -f -- "$target"
  fi
done <"$list"
