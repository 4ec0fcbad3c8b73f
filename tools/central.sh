#!/usr/bin/env bash
# Gives this user a central server of the peer network that answers:
#
#   tools/central.sh [<prefix>]     (default $YV_PREFIX, else ~/.local)
#
# When the settings ("P2P" "MainP2PNode" in the settings file) name a central
# server that answers, other than this user's own, nothing is done (this is
# how a second user of the machine joins the first one's server). The
# address of this user's own server is taken only while that very server,
# running as this user, listens there. Otherwise the installed
# <prefix>/bin/yvcentral is started for this user on loopback, one server per
# user: its registry of users, its log and the file that finds it again
# ("<pid> <address>") are in $XDG_DATA_HOME/yolvane/ (by default
# ~/.local/share/yolvane/), and a later run reuses the server while it runs,
# or starts it again on the same port when it can. It is left running (stop
# it with: kill $(cut -d' ' -f1 ~/.local/share/yolvane/central.pid)). The
# setting is written only where it is absent, or where it names this user's
# own server at an address it left. The last line printed names the server.
set -euo pipefail

prefix=${1:-${YV_PREFIX:-$HOME/.local}}
central="$prefix/bin/yvcentral"
data="${XDG_DATA_HOME:-$HOME/.local/share}/yolvane"
config="${YV_CONFIG_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/Kestrova/Yolvane}"
settings="$config/user.reg"
state="$data/central.pid"
log="$data/central.log"
# The port the README names first, then others (5467 is the program's own).
ports="5466 $(seq 5468 5565)"
# How long a server that started is given to listen: 10 s.
ready_tries=100

# The value of "P2P" "MainP2PNode" in the settings file, as the program reads
# it (section and value names without case); empty when there is none.
setting() {
  [ -f "$settings" ] || return 0
  awk '/^\[/ { section = tolower($0); next }
       section == "[p2p]" && tolower(substr($0, 1, 15)) == "\"mainp2pnode\"=s" {
         if (match($0, /^"[^"]*"=sz:"[^"\\]*"$/)) { sub(/^"[^"]*"=sz:"/, ""); sub(/"$/, ""); print; exit }
       }' "$settings"
}

# Whether something listens at the address <host>:<port>:<protocol>.
answers() {
  local host port rest
  IFS=: read -r host port rest <<<"$1"
  [[ -n "$host" && "$port" =~ ^[0-9]+$ ]] || return 1
  timeout 3 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$port" 2>/dev/null
}

# Whether the process holds the socket that listens on the port: one of its
# descriptors is a socket whose inode /proc lists as listening there.
listens_on() {
  local pid=$1 port=$2 fd target inodes="" tables=()
  for fd in "/proc/$pid/fd/"*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    [[ "$target" =~ ^socket:\[([0-9]+)\]$ ]] && inodes+=" ${BASH_REMATCH[1]}"
  done
  [ -n "$inodes" ] || return 1
  for fd in "/proc/$pid/net/tcp" "/proc/$pid/net/tcp6"; do
    [ -r "$fd" ] && tables+=("$fd")
  done
  [ ${#tables[@]} -gt 0 ] || return 1
  # Columns: local address as <hex ip>:<hex port>, state (0A listening), inode tenth.
  awk -v port="$(printf '%04X' "$port")" -v inodes="$inodes " '
    FNR > 1 && $4 == "0A" && substr($2, length($2) - 3) == port && index(inodes, " " $10 " ") { found = 1 }
    END { exit !found }' "${tables[@]}"
}

# Whether the server the state file names is this user's yvcentral, running
# and listening at the recorded address itself. Whatever else answers there
# (another user's server that took the port once this one had ended, or a
# process given the recorded pid since) would be handed this user's login
# and password by the program.
ours_runs() {
  local pid address host port rest exe
  [ -f "$state" ] || return 1
  read -r pid address <"$state" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ "$(stat -c %u "/proc/$pid" 2>/dev/null)" = "$(id -u)" ] || return 1
  # A reinstall replaces the file under a server that keeps running: /proc
  # then names it "<path> (deleted)".
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  [ "${exe% (deleted)}" = "$(readlink -f "$central")" ] || return 1
  IFS=: read -r host port rest <<<"$address"
  [[ "$port" =~ ^[0-9]+$ ]] || return 1
  listens_on "$pid" "$port" && answers "$address"
}

# Whether the server the state file names runs a file that a later install
# replaced.
ours_is_older() {
  local pid address
  read -r pid address <"$state" || return 1
  [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == *" (deleted)" ]]
}

# The address the state file names (empty when there is none).
recorded_address() {
  [ -f "$state" ] || return 0
  local pid address
  read -r pid address <"$state" || true
  echo "${address:-}"
}

# Starts the server on the first port it can listen on, the recorded one first.
start_server() {
  local previous port pid tries
  previous=$(recorded_address)
  previous=${previous#127.0.0.1:}
  previous=${previous%%:*}
  [[ "$previous" =~ ^[0-9]+$ ]] || previous=""
  for port in $previous $ports; do
    # Emptied first: the line of an earlier server (or of an earlier port
    # tried) would otherwise be taken for this one's before it has opened
    # the log.
    : >"$log"
    # Its own session: the terminal's Ctrl-C and hang-up are not for it, and
    # it holds none of this script's descriptors (the lock among them).
    setsid "$central" --listen "127.0.0.1:$port:tcp" --registry "$data/central.reg" \
      </dev/null >"$log" 2>&1 9>&- &
    pid=$!
    for ((tries = 0; tries < ready_tries; ++tries)); do
      if grep -q '^user ' "$log" 2>/dev/null; then
        echo "$pid 127.0.0.1:$port:tcp" >"$state.new"
        mv -f "$state.new" "$state"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    # Stopped only when it still ran after the tries: one that has ended may
    # already be collected by the shell, and its pid anyone's.
    ((tries < ready_tries)) || kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # A registry it cannot read is not a matter of ports.
    if grep -q 'registry file' "$log" 2>/dev/null; then
      cat "$log" >&2
      return 1
    fi
  done
  echo "yvcentral could not listen on any of the ports tried; see $log" >&2
  return 1
}

# Writes "P2P" "MainP2PNode" as the program does: under the settings' own
# lock, the file read again, a new file beside it renamed over the old one.
write_setting() {
  local address=$1 allowed=$2 now tmp
  mkdir -p "$config"
  chmod 0700 "$config"
  exec 8>>"$settings.lock"
  flock 8
  now=$(setting)
  if [ -n "$now" ] && [ "$now" != "$allowed" ]; then
    exec 8>&-
    return 0
  fi
  tmp=$(mktemp "$config/user.reg.XXXXXX")
  if [ -s "$settings" ]; then
    awk -v value="\"MainP2PNode\"=sz:\"$address\"" '
      NR == 1 && $0 != "YVREG 1" { print "YVREG 1" }
      /^\[/ { section = tolower($0) }
      section == "[p2p]" && tolower(substr($0, 1, 15)) == "\"mainp2pnode\"=s" { if (!done) print value; done = 1; next }
      { print }
      END { if (!done) { print "[P2P]"; print value } }' "$settings" >"$tmp"
  else
    printf 'YVREG 1\n[P2P]\n"MainP2PNode"=sz:"%s"\n' "$address" >"$tmp"
  fi
  chmod 0600 "$tmp"
  mv -f "$tmp" "$settings"
  exec 8>&-
}

mkdir -p "$data"
chmod 0700 "$data"
# One run at a time for this user: two would start two servers.
exec 9>>"$data/central.lock"
flock 9

current=$(setting)
old=$(recorded_address)
# A server the user chose is taken as it answers. The address this script
# wrote for the user's own server is taken only while that server itself
# listens there: once it has ended, anyone's server may have the port.
if [ -n "$current" ] && [ "$current" != "$old" ] && answers "$current"; then
  echo "Central server: $current (named by the settings, and it answers)."
  exit 0
fi
if [ ! -x "$central" ]; then
  echo "There is no $central to start: install the program first (cmake --install)." >&2
  exit 1
fi
if ! ours_runs; then
  start_server
elif ours_is_older; then
  echo "This user's yvcentral runs the file installed before the last install; stop it to have the next run start the new one."
fi
address=$(recorded_address)
pid=$(cut -d' ' -f1 "$state")
if [ -z "$current" ] || [ "$current" = "$old" ]; then
  write_setting "$address" "$current"
  current=$(setting)
fi
if [ "$current" != "$address" ]; then
  echo "The settings name the central server $current, which does not answer. This user's own"
  echo "server listens at $address: to use it, set \"P2P\" \"MainP2PNode\" to it (Options, \"Options P2P\")."
fi
echo "Central server: $address (this user's own yvcentral, pid $pid; its users in $data/central.reg)."
