#!/usr/bin/env bash
# SSH refusal timing: a wrong password for a known handle, an unknown handle and a locked one,
# ROUNDS tries of each (default 10), each refused after the same 2-second pause; what is left
# to compare is the hash check, which every kind must cost alike. Prints min / median / max.
#
# Usage: bench/ssh_login_timing.sh [ROUNDS]
# Needs: cmake and g++ (the bench program, and quorvex unless QUORVEX=/path/to/quorvex is
#        given, are built RelWithDebInfo into build/bench), libssh-dev.
# Target: the three medians within 20 ms of one another.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-10}
work=$(mktemp -d)
listener=
cleanup() {
  if [[ -n $listener ]]; then
    kill -TERM "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

build=$root/build/bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
targets=(ssh_login_timing)
[[ -n ${QUORVEX:-} ]] || targets+=(quorvex)
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-$(nproc)}" >/dev/null
QUORVEX=${QUORVEX:-$build/src/quorvex}

"$build/bench/ssh_login_timing" setup "$work/users.db"
"$QUORVEX" --listen-ssh 127.0.0.1:0 --users "$work/users.db" \
  --display-dir "$root/samples/display" --module "$root/samples/QUORVEX.EXE" \
  --log "$work/log" &
listener=$!
port=
for _ in $(seq 200); do
  if grep -q "ssh on" "$work/log" 2>/dev/null; then
    port=$(sed -n 's/.*ssh on .* port \([0-9]*\)$/\1/p' "$work/log" | head -1)
    break
  fi
  sleep 0.05
done
[[ -n $port ]] || { echo "the listener did not start" >&2; cat "$work/log" >&2; exit 1; }
"$build/bench/ssh_login_timing" "$port" "$rounds"
