#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Idempotent: installs only what is missing. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache g++ clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libsimpleini-dev libsdl2-dev pkg-config duktape-dev
  python3 coreutils tcl lua5.4 gawk
  libfreetype-dev libpng-dev libjpeg-dev libgif-dev libtiff-dev libpixman-1-dev
  fonts-wine fonts-liberation
  xvfb xauth x11-apps xdotool
  libcurl4-openssl-dev curl python3-pyftpdlib vsftpd
  libpugixml-dev systemd
  libespeak-ng-dev espeak-ng-data
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
