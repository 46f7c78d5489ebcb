#!/usr/bin/env bash
# Builds Pemk and starts it on a demo data root (created on first run).
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/pemk-ccache}"
# The same cache as the test script: compiles of any checkout folder share it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target pemk
DATA="${PEMK_DATA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/pemk/demo}"
mkdir -p "$DATA"
cd "$DATA"
exec "$OLDPWD/build/pemk" "$@"
