#!/usr/bin/env bash
# Installs the missing test decoders with apt-get when running as root.
missing=()
for pkg in "$@"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "installing test tools: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}" || echo "warning: could not install ${missing[*]}"
else
  echo "note: test tools not installed (${missing[*]}); tests that need them will skip"
fi
exit 0
