#!/usr/bin/env bash
# Installs the other IRC clients `make bench` compares Tarvo with, and the
# virtual display and X library the GUI comparison runs on. Only the
# benchmark uses them; building, running and testing Tarvo never do.
set -euo pipefail

packages=(irssi weechat-headless hexchat xvfb libx11-dev)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing for the benchmark: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Run as root, or install these packages first: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
