#!/usr/bin/env bash
# Accounts under load, and after a crash: CALLERS (default 200) callers at once log in as
# HANDLES (default 50) handles added beforehand with --add-user, each a short visit. Then
# every handle's call count must equal its visits and the store must pass SQLite's
# integrity check. A second run kills the listener and all its nodes with SIGKILL in the
# middle (the machine going down) and starts it again: the store must open, pass the
# check, and no count may exceed the visits made.
#
# Usage: bench/accounts_reliability.sh [CALLERS] [HANDLES]
# Needs: cmake, g++ (builds quorvex, unless QUORVEX=/path/to/quorvex is given, and
#        bench/login_load.cpp into build/bench), libtelnet-dev, libsqlite3-dev, libsodium-dev, python3 (for the
#        integrity check through its sqlite3 module).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
callers=${1:-200}
handles=${2:-50}
password=harbourlights
work=$(mktemp -d)
listener=
stop_listener() {
  if [[ -n $listener ]]; then kill -KILL -- "-$listener" 2>/dev/null || true; wait "$listener" 2>/dev/null || true; fi
  listener=
}
trap 'stop_listener; rm -rf "$work"' EXIT

# The bench program, and quorvex unless QUORVEX names one, built RelWithDebInfo into build/bench.
build=$root/build/bench
targets=(login_load)
[[ -n ${QUORVEX:-} ]] || targets+=(quorvex)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-$(nproc)}" >/dev/null
QUORVEX=${QUORVEX:-$build/src/quorvex}
login_load=$build/bench/login_load

users=$work/users.db
for ((i = 0; i < handles; i++)); do
  echo "$password" | "$QUORVEX" --users "$users" --add-user "caller$i" >/dev/null &
done
wait

start_listener() {
  : > "$work/log"
  setsid "$QUORVEX" --listen 127.0.0.1:0 --users "$users" --mono --max-nodes 250 \
    --max-per-address 250 --max-unauthenticated 250 --display-dir "$root/samples/display" \
    --module "$root/samples/QUORVEX.EXE" --log "$work/log" &
  listener=$!
  for _ in $(seq 400); do grep -q "listening on" "$work/log" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*listening on .* port \([0-9]*\)$/\1/p' "$work/log" | head -1)
  [[ -n $port ]] || { echo "the listener did not start" >&2; cat "$work/log" >&2; exit 1; }
}

integrity() {
  python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("PRAGMA integrity_check").fetchone()[0])' "$users"
}

# counts FILE: the store's calls per handle; compares with the visits in FILE using OP.
compare() {
  local visits=$1 op=$2 bad=0
  declare -A made=()
  while read -r _ handle n; do made[$handle]=$n; done < <(grep '^visits ' "$visits")
  while IFS=$'\t' read -r handle _ _ calls; do
    [[ $handle == handle ]] && continue
    local expected=${made[$handle]:-0}
    if ! (( calls $op expected )); then echo "  $handle: $calls calls for $expected visits" >&2; bad=1; fi
  done < <("$QUORVEX" --users "$users" --list-users)
  return $bad
}

echo "== $callers callers as $handles handles"
start_listener
"$login_load" "$port" "$callers" "$handles" "$password" > "$work/run1"
grep -v '^visits ' "$work/run1"
for _ in $(seq 200); do [[ -z $(pgrep -P "$listener") ]] && break; sleep 0.05; done
stop_listener
compare "$work/run1" "==" && echo "every handle's calls equal its visits" || { echo "COUNTS DIFFER"; exit 1; }
echo "integrity check: $(integrity)"

echo "== the same, the listener and its nodes killed with SIGKILL halfway"
cp "$users" "$work/before.db"
"$QUORVEX" --users "$users" --list-users > "$work/calls-before"
start_listener
"$login_load" "$port" "$callers" "$handles" "$password" > "$work/run2" &
load=$!
for _ in $(seq 600); do (( $(grep -c ' connect ' "$work/log" || true) >= callers / 2 )) && break; sleep 0.02; done
stop_listener
wait "$load" || true
start_listener
echo "after the restart: integrity check: $(integrity)"
stop_listener
# No count may exceed the visits made: the calls before this run plus this run's visits.
declare -A before=()
while IFS=$'\t' read -r handle _ _ calls; do before[$handle]=$calls; done < "$work/calls-before"
bad=0
declare -A made=()
while read -r _ handle n; do made[$handle]=$n; done < <(grep '^visits ' "$work/run2")
while IFS=$'\t' read -r handle _ _ calls; do
  [[ $handle == handle ]] && continue
  limit=$(( ${before[$handle]:-0} + ${made[$handle]:-0} ))
  (( calls <= limit )) || { echo "  $handle: $calls calls, at most $limit visits" >&2; bad=1; }
done < <("$QUORVEX" --users "$users" --list-users)
((bad == 0)) && echo "no count exceeds the visits made" || { echo "A COUNT EXCEEDS ITS VISITS"; exit 1; }
