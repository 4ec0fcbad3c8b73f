#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for the
# given number of seconds (default 30) over a copy of its seed corpus
# fuzz/corpus/<target>/. The targets run side by side; a crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

if ! ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYV_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
names=()
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/corpus/"
  ASAN_OPTIONS=detect_leaks=1 "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" >"$work/$name/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]}: $(grep -E '^Done [0-9]+ runs' "$work/${names[$i]}/log" || echo done)"
  else
    echo "fuzz: ${names[$i]} FAILED"
    tail -n 60 "$work/${names[$i]}/log"
    mkdir -p build/fuzz-artifacts && cp -r "$work/${names[$i]}/artifacts/." build/fuzz-artifacts/ || true
    failed=1
  fi
done
exit $failed
