#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-websockets-dev qcoro-qt6-dev
  nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev zlib1g-dev libssl-dev libcsv-dev
  libzint-dev zbar-tools pngcheck
  fonts-manrope xvfb xauth poppler-utils qpdf
  dbus-daemon xclip x11-utils libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  run() { sudo "$@"; }
else
  echo "Missing packages: ${missing[*]}; run this script as root or install sudo." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
run apt-get update -q
run apt-get install -y --no-install-recommends "${missing[@]}"
