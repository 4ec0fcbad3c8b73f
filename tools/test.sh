#!/usr/bin/env bash
# Installs what is needed, builds the whole suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then runs each fuzz target for
# a short time over its seed corpus. Any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYV_SANITIZE=ON -DYV_BUILD_BENCH=ON
cmake --build "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:suppressions=$PWD/tools/asan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"

tools/fuzz.sh "${YV_FUZZ_SECONDS:-30}"
