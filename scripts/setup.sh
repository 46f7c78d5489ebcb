#!/usr/bin/env bash
# Installs every Debian package Pemk needs to build, run and test.
# Idempotent: when everything is present it prints nothing and exits 0.
set -euo pipefail

PKGS=(
  build-essential g++ cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libzip-dev zipcmp zipmerge ziptool unzip zip
  libsodium-dev libcurl4-openssl-dev openssl
  fonts-liberation fontconfig
  libdbd-xbase-perl python3 python3-dbfread python3-dbf
  poppler-utils xvfb xauth qt6-translations-l10n
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
