#!/usr/bin/env bash
# Load on one listener: CALLERS (default 200) callers at once on loopback, over telnet, over
# SSH (a pty session each, through libssh's client) or as browser callers over WebSocket,
# each a whole scripted visit (menu, two bulletins, N through every bulletin, Q). Prints the visits completed, the PSS of every node while all
# callers are connected (median, max) and the time from a keystroke to its echo with all
# of them connected (p50, p99). bench/telnet_load.sh, bench/ssh_load.sh and
# bench/web_load.sh run it.
#
# Usage: bench/listener_load.sh telnet|ssh|web [CALLERS]
#        bench/listener_load.sh board [TELNET [WEB]]
# board: the board at full size in one run (default 9800 telnet + 200 web, --max-nodes their
#   sum) beside bench/echo_floor.cpp, a bare fork-per-connection echo server with as many
#   connections of its own; see bench/board_load.cpp for its figures. Targets: every visit
#   completes, PSS per node under 256 KiB, telnet echo p99 within 1.5 x the floor's, the
#   last caller at the menu within 1 s, the last thousand of the burst within 2 x the first
#   thousand's time. Needs about 11,000 open files (ulimit -n) and 21,000 process ids.
# KEEP_LOG=FILE keeps the listener's log there.
# Needs: cmake and g++ (the bench program, and quorvex unless QUORVEX=/path/to/quorvex is
#        given, are built RelWithDebInfo into build/bench), libtelnet-dev, libssh-dev,
#        libboost-dev.
# Targets on a machine of two cores or more: every visit completes, under 2 MiB PSS per
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: bench/listener_load.sh telnet|ssh|web [CALLERS] or board [TELNET [WEB]]}
callers=${2:-200}
work=$(mktemp -d)
extra=()
case $kind in
  telnet) listen=--listen logged="listening on" ;;
  ssh) listen=--listen-ssh logged="ssh on" extra=(--ssh-host-key "$work/ssh_host_ed25519_key") ;;
  web) listen=--listen-web logged="web page on" ;;
  board) callers=${2:-9800} web=${3:-200} ;;
  *) echo "listener_load.sh: telnet, ssh, web or board, not $kind" >&2; exit 2 ;;
esac
listener=
floor=
cleanup() {
  # Each in an if: a failed wait must not end the clean-up early under set -e.
  if [[ -n $floor ]]; then kill -TERM "$floor" 2>/dev/null; wait "$floor" 2>/dev/null || true; fi
  if [[ -n $listener ]]; then
    kill -TERM "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null || true
  fi
  if [[ -n ${KEEP_LOG:-} ]]; then cp "$work/log" "$KEEP_LOG"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The bench program, and quorvex unless QUORVEX names one, built RelWithDebInfo into build/bench.
build=$root/build/bench
targets=("${kind}_load")
[[ $kind == board ]] && targets+=(echo_floor)
[[ -n ${QUORVEX:-} ]] || targets+=(quorvex)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-$(nproc)}" >/dev/null
QUORVEX=${QUORVEX:-$build/src/quorvex}

# The port in the first line of file that says what ... port N.
port_in() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && break
    sleep 0.05
  done
  sed -n "s/.*$2 .* port \\([0-9]*\\)\$/\\1/p" "$1" | head -1
}

if [[ $kind == board ]]; then
  ulimit -n "$(ulimit -Hn)"
  "$build/bench/echo_floor" >"$work/floor" &
  floor=$!
  floor_port=$(port_in "$work/floor" "echo floor on")
  "$QUORVEX" --listen 127.0.0.1:0 --listen-web 127.0.0.1:0 --max-nodes $((callers + web)) \
    --max-per-address $((callers + web)) --idle 600 --display-dir "$root/samples/display" \
    --module "$root/samples/QUORVEX.EXE" --log "$work/log" &
  listener=$!
  telnet_port=$(port_in "$work/log" "listening on")
  web_port=$(port_in "$work/log" "web page on")
  [[ -n $telnet_port && -n $web_port && -n $floor_port ]] ||
    { echo "the listener or the floor did not start" >&2; cat "$work/log" >&2; exit 1; }
  "$build/bench/board_load" "$telnet_port" "$web_port" "$listener" "$floor_port" "$callers" "$web"
  exit
fi

ulimit -n 4096 2>/dev/null || true
# Every caller may be at the SSH login at once: the share of callers not yet logged in is
# the whole board here, or the bench measures the share instead of the nodes.
"$QUORVEX" "$listen" 127.0.0.1:0 --max-nodes 250 --max-per-address 250 --max-unauthenticated 250 \
  --idle 600 --display-dir "$root/samples/display" --module "$root/samples/QUORVEX.EXE" \
  "${extra[@]}" --log "$work/log" &
listener=$!
port=$(port_in "$work/log" "$logged")
[[ -n $port ]] || { echo "the listener did not start" >&2; cat "$work/log" >&2; exit 1; }
"$build/bench/${kind}_load" "$port" "$listener" "$callers"
