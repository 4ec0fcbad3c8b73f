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

# With its plug-ins the program is not a reader: its first start opens the
# options sheet, which registers the user with the central server named by
# the settings. While they name none that answers, this user's own server is
# started on loopback and named there (tools/central.sh). A reader is one
# step away: YV_PLUGIN_DIR naming an empty folder.
plugins=${YV_PLUGIN_DIR:-$prefix/lib/yolvane}
if [ -e "$plugins/libYVPeerSeek.so" ]; then
  tools/central.sh "$prefix" || echo "No central server could be started: the options sheet will say it cannot reach one."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Installed Yolvane as $prefix/bin/yolvane, but there is no screen here (neither DISPLAY nor"
  echo "WAYLAND_DISPLAY is set), so it is not started. Without a screen, run it either"
  echo "  under a virtual X server:   xvfb-run -a $prefix/bin/yolvane"
  echo "  or with no window at all:   QT_QPA_PLATFORM=offscreen $prefix/bin/yolvane"
  exit 0
fi
# The program serves its automation object on the user's session bus; without
# one (no DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus) it gets a bus
# of its own, which the clients started from it can reach.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && ! [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  exec dbus-run-session -- "$prefix/bin/yolvane" "$@"
fi
exec "$prefix/bin/yolvane" "$@"
