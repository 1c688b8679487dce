#!/usr/bin/env bash
# Load on one listener: CALLERS (default 200) callers at once on loopback, over telnet, over
# SSH (a pty session each, through libssh's client) or as browser callers over WebSocket,
# each a whole scripted visit (menu, two bulletins, N through every bulletin, Q). Prints the visits completed, the PSS of every node while all
# callers are connected (median, max) and the time from a keystroke to its echo with all
# of them connected (p50, p99). bench/telnet_load.sh, bench/ssh_load.sh and
# bench/web_load.sh run it.
#
# Usage: bench/listener_load.sh telnet|ssh|web [CALLERS]
# Needs: cmake and g++ (the bench program, and quorvex unless QUORVEX=/path/to/quorvex is
#        given, are built RelWithDebInfo into build/bench), libtelnet-dev, libssh-dev,
#        libboost-dev.
# Targets on a machine of two cores or more: every visit completes, under 2 MiB PSS per
# node (1 MiB over SSH), echo p99 under 5 ms.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: bench/listener_load.sh telnet|ssh|web [CALLERS]}
callers=${2:-200}
work=$(mktemp -d)
extra=()
case $kind in
  telnet) listen=--listen logged="listening on" ;;
  ssh) listen=--listen-ssh logged="ssh on" extra=(--ssh-host-key "$work/ssh_host_ed25519_key") ;;
  web) listen=--listen-web logged="web page on" ;;
  *) echo "listener_load.sh: telnet, ssh or web, not $kind" >&2; exit 2 ;;
esac
listener=
cleanup() {
  [[ -n $listener ]] && kill -TERM "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The bench program, and quorvex unless QUORVEX names one, built RelWithDebInfo into build/bench.
build=$root/build/bench
targets=("${kind}_load")
[[ -n ${QUORVEX:-} ]] || targets+=(quorvex)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-$(nproc)}" >/dev/null
QUORVEX=${QUORVEX:-$build/src/quorvex}

ulimit -n 4096 2>/dev/null || true
"$QUORVEX" "$listen" 127.0.0.1:0 --max-nodes 250 --max-per-address 250 --idle 600 \
  --display-dir "$root/samples/display" --module "$root/samples/QUORVEX.EXE" \
  "${extra[@]}" --log "$work/log" &
listener=$!
for _ in $(seq 200); do
  grep -q "$logged" "$work/log" 2>/dev/null && break
  sleep 0.05
done
port=$(sed -n "s/.*$logged .* port \\([0-9]*\\)\$/\\1/p" "$work/log" | head -1)
[[ -n $port ]] || { echo "the listener did not start" >&2; cat "$work/log" >&2; exit 1; }
"$build/bench/${kind}_load" "$port" "$listener" "$callers"
