#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Kestrin and runs the whole test suite headless:
# once as a normal build, once under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer; makes,
# installs, tries and removes the Debian package; and builds with Qt 6 to run the unit and window suites.
# Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

status=0

echo "== Build and test (RelWithDebInfo)"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/test" -j"$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j"$jobs" || status=1

echo "== The Debian package, installed, tried and removed"
bash "$root/scripts/test-package.sh" "$root/build/test" || status=1

echo "== Build with Qt 6 and run the unit and window suites"
cmake -S "$root" -B "$root/build/qt6" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_QT_MAJOR=6 \
    -DKESTRIN_BUILD_BENCH=OFF
cmake --build "$root/build/qt6" -j"$jobs"
ctest --test-dir "$root/build/qt6" --output-on-failure -j"$jobs" -L 'unit|window' || status=1

echo "== Build and test under sanitizers"
cmake -S "$root" -B "$root/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON \
    -DKESTRIN_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build "$root/build/sanitize" -j"$jobs"
ctest --test-dir "$root/build/sanitize" --output-on-failure -j"$jobs" || status=1

echo "== Fuzz the open path for two minutes"
bash "$root/scripts/fuzz.sh" 120 || status=1

if [ $status -ne 0 ]; then
    echo "Some tests failed." >&2
fi
exit $status
