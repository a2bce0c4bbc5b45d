#!/usr/bin/env bash
# Builds Kestrin in Release and runs every benchmark of bench/, then prints one table: each figure, its
# reference measured in the same run, the ratio and the goal. Every reference is a whole process measured as
# ours is (wall time and CPU time; the ratio is of wall times unless the row says otherwise). The full output
# of each program goes to build/bench/<name>.log.
# bench_batch runs the command-line kestrin-batch (built with it) as whole processes against dcmodify and cp -r.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIN_BUILD_TESTS=OFF >/dev/null
benches=$(cd "$root/bench" && ls bench_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build" --target $benches -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
results=$(mktemp)
load=$(cut -d' ' -f1-3 /proc/loadavg)
for bench in $benches; do
    echo "== $bench" >&2
    # Rounds and file counts that keep the whole run near ten minutes on two cores.
    case $bench in
    bench_open) arguments=(3) ;;
    bench_saveall) arguments=(1000 100 3 2000) ;;
    *) arguments=() ;;
    esac
    (cd "$build" && "./bench/$bench" "${arguments[@]}") >"$build/$bench.log" 2>"$build/$bench.err" ||
        echo "$bench exited with $?" >&2
    grep '^RESULT|' "$build/$bench.log" >>"$results" || true
done

echo
echo "Benchmarks of $(date -u +%Y-%m-%d), $(nproc) cores, Release build; load average at the start: $load"
echo
echo "| measured | figure | reference (same run) | ratio | goal |"
echo "|---|---|---|---|---|"
while IFS='|' read -r _ what figure reference ratio goal; do
    echo "| $what | $figure | $reference | $ratio | $goal |"
done <"$results"
rm -f "$results"
