#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (or the ones named).
# Each benchmark measures the project beside its reference in the same run
# and prints the ratio against its target.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DYV_BUILD_TESTS=OFF -DYV_BUILD_BENCH=ON
cmake --build "$build"
if (($#)); then benches=("$@"); else mapfile -t benches < <(cd "$build/bin" && ls bench_* 2>/dev/null); fi
for b in "${benches[@]}"; do
  echo "== $b"
  "$build/bin/$b"
done
