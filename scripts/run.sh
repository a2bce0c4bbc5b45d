#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Kestrin in Release and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCH=OFF
cmake --build "$root/build/release" --target kestrin -j"$(nproc)"
exec "$root/build/release/kestrin" "$@"
