#!/usr/bin/env bash
# Installs the Debian packages the build and the tests use; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libusb-1.0-0-dev libudev-dev nlohmann-json3-dev umockdev libumockdev-dev
  zlib1g-dev
  libzstd-dev
  zstd
  libgtest-dev libgmock-dev libbenchmark-dev
  mandoc
  srecord libtiff-tools imagemagick python3 python3-pil xvfb xauth jq
  clang libclang-rt-14-dev lld
  lintian desktop-file-utils appstream librsvg2-bin dpkg-dev file
  libarchive-dev
  libcairo2-dev
  sg3-utils usbutils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
