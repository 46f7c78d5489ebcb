#!/usr/bin/env bash
# Runs every run of the books once for each call of the file layer it makes, with that call
# failing (a write, a flush, a rename, a truncation or an erasure refused with ENOSPC or
# EIO), and checks that no failure is told as a success and that the books are put back byte
# for byte: the runs of the engine, then the posting and the base year with their index
# rebuilds, the restore of a backup, the entry import, the chart imports, the accent
# conversion and the standard-text repair, run through their screens. The tests do the same
# for a few calls of each run (every call of the last two, their opens too); this does them
# all.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target test_engine test_bookkeeping test_exchange test_registers test_core
export PEMK_FULL_SWEEP=1 QT_QPA_PLATFORM=offscreen
failed=0
for t in test_engine test_bookkeeping test_exchange test_registers test_core; do
    "build/tests/$t" --gtest_filter='FaultSweep.*:BaseYearSweep.*' || failed=1
done
exit "$failed"
