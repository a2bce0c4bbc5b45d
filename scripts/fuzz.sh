#!/usr/bin/env bash
# Builds the libFuzzer target with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for the
# given number of seconds (default 120) in one job, seeded with the sample files of python3-pydicom, every
# kept regression input and the files scripts/fuzz_seeds.py makes with the installed toolkits (every
# transfer syntax the editor reads, deep sequences, binary VRs, claimed sizes beyond the file). Each input
# may take 10 s and 2 GB resident. A failure leaves its input in build/fuzz/artifacts; copy it
# into tests/fuzz/regressions once fixed. Further arguments go to libFuzzer (for a long run, for instance
# -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 goes on after a failure). Exits non-zero when
# the fuzzer found a failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
shift || true
build="$root/build/fuzz"

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_FUZZ=ON \
    -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build "$build" --target fuzz_open -j"$(nproc)"

corpus="$build/corpus"
mkdir -p "$corpus" "$build/artifacts"
cp -n /usr/lib/python3/dist-packages/pydicom/data/test_files/*.dcm "$corpus/" 2>/dev/null || true
find "$root/tests/fuzz/regressions" -type f ! -name README.md -exec cp -n {} "$corpus/" \;
/usr/bin/python3 "$root/scripts/fuzz_seeds.py" "$corpus"

# Reading a compressed stream, the library allocates all that a value claims before it finds the stream
# shorter (the editor refuses such a file afterwards); the pages are never touched, so the memory limit that
# matters is the resident one.
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz_open" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=16000 -max_len=262144 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$@"
