#!/usr/bin/env bash
# Installs what is needed, builds the release, installs it under the prefix
# ($YV_PREFIX, default ~/.local) and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

prefix=${YV_PREFIX:-$HOME/.local}
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DYV_BUILD_TESTS=OFF -DYV_BUILD_BENCH=OFF \
      -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build"
cmake --install "$build"

if [ -x "$prefix/bin/yolvane" ]; then
  exec "$prefix/bin/yolvane" "$@"
fi
echo "Built and installed the libraries under $prefix/lib/yolvane, and the stand-in central server"
echo "$prefix/bin/yvcentral (e.g. yvcentral --listen 127.0.0.1:5466:tcp)."
echo "The browser band: register its host with $prefix/lib/yolvane/bin/yvbrowserband --register and load"
echo "$prefix/share/yolvane/browserband/extension in Chromium (see the README)."
echo "The program itself is not part of this build yet, so there is nothing to start."
