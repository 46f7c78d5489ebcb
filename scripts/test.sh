#!/usr/bin/env bash
# Builds Pemk and runs every test: a normal build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and a short run of each fuzz target.
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/pemk-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# A checkout in any folder reuses what another checkout compiled: paths under the checkout are
# hashed relative to it, and the folder a compile runs in is left out of the hash.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# Each phase tells its seconds when it ends, and the last lines sum them up.
PHASES=()
phase_start=0
phase() { phase_name="$1"; phase_start=$SECONDS; echo "== $1"; }
phase_end() {
  local secs=$((SECONDS - phase_start))
  PHASES+=("$(printf '%-52s %6d s' "$phase_name" "$secs")")
  echo "== $phase_name: $secs s"
}

phase "build (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
phase_end
phase "tests"
ctest --test-dir build --output-on-failure -j "$JOBS"
phase_end

phase "build (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPEMK_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
phase_end
phase "tests under sanitizers"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"
phase_end

if ls fuzz/*.cpp >/dev/null 2>&1; then
  phase "fuzz targets (build and short run)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
     -DPEMK_TESTS=OFF -DPEMK_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target $(cd fuzz && ls *.cpp | sed 's/\.cpp$//;s/^/fuzz_/')
  for f in fuzz/*.cpp; do
    n=$(basename "$f" .cpp)
    corpus="fuzz/corpus/$n"; mkdir -p "build-fuzz/work-$n"
    [ -d "$corpus" ] || corpus=""
    (cd "build-fuzz/work-$n" && ../fuzz/fuzz_$n -max_total_time="${PEMK_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 \
       ${corpus:+"$OLDPWD/$corpus"} >/dev/null 2>fuzz.log) || { tail -50 "build-fuzz/work-$n/fuzz.log"; exit 1; }
    echo "fuzz_$n: clean for ${PEMK_FUZZ_SECONDS:-30}s"
  done
  phase_end
fi

echo "== all green in $SECONDS s:"
printf '   %s\n' "${PHASES[@]}"
