#!/usr/bin/env bash
# Installs the Debian packages Tarvo needs to build and to run its tests.
set -euo pipefail

packages=(
  g++ cmake make pkg-config ninja-build ccache
  qt6-base-dev qt6-qpa-plugins libgl-dev
  qt6-l10n-tools qt6-tools-dev # lupdate, lrelease and their CMake functions
  qt6-translations-l10n # Qt's own texts (standard buttons) in the user's language
  libssl-dev openssl liblz4-dev
  libgtest-dev googletest
  ngircd inspircd atheme-services znc
  fonts-dejavu-core
  clang libclang-rt-14-dev
  dpkg-dev appstream desktop-file-utils # make package: Depends, and checking the desktop files
  qt6-wayland weston # native on Wayland, and the headless compositor its test runs on
  xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi  # a screen reader's view over AT-SPI
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Run as root, or install these packages first: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q "${missing[@]}"
# The packaged servers start themselves; the tests run their own on free ports.
for service in ngircd inspircd atheme-services; do
  if command -v systemctl >/dev/null && systemctl is-active --quiet "$service" 2>/dev/null; then
    systemctl stop "$service" || true
  fi
done
