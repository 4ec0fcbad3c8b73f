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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Installed Yolvane as $prefix/bin/yolvane, but there is no screen here (neither DISPLAY nor"
  echo "WAYLAND_DISPLAY is set), so it is not started. Without a screen, run it either"
  echo "  under a virtual X server:   xvfb-run -a $prefix/bin/yolvane"
  echo "  or with no window at all:   QT_QPA_PLATFORM=offscreen $prefix/bin/yolvane"
  exit 0
fi
# With the peer plug-in installed, a first start without a registered user
# opens the options sheet, which registers the user with the central server;
# with no server answering it cannot, and closing it ends the program. So
# that a new user gets a usable program, such a user gets it without its
# plug-ins: a reader.
settings="${YV_CONFIG_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/Kestrova/Yolvane}/user.reg"
registered=$(awk '/^\[/ {section = $0} section == "[User Login]" && /^"UID"=dword:/ {
  sub(/^"UID"=dword:/, ""); if ($0 !~ /^0+$/) print "yes" }' "$settings" 2>/dev/null || true)
if [ -z "$registered" ] && [ -z "${YV_PLUGIN_DIR:-}" ]; then
  echo "No registered user in $settings yet: starting Yolvane as a reader, without its plug-ins."
  echo "To register, run $prefix/bin/yolvane with a central server to reach (see README.md)."
  YV_PLUGIN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/yolvane-reader-XXXXXX")
  export YV_PLUGIN_DIR
fi
# The program serves its automation object on the user's session bus; without
# one (no DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus) it gets a bus
# of its own, which the clients started from it can reach.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && ! [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  exec dbus-run-session -- "$prefix/bin/yolvane" "$@"
fi
exec "$prefix/bin/yolvane" "$@"
