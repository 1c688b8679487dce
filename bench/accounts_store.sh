#!/usr/bin/env bash
# The account store under load: many processes recording visits into one SQLite file at once
# (as a listener's nodes do), every count checked afterwards together with SQLite's integrity
# check, then many processes hashing passwords at once through the one-slot-per-core limiter
# (each hash waits for a slot, so the wait is in its latency).
#
# Usage: bench/accounts_store.sh [PROCESSES] [VISITS_PER_PROCESS]   (default 200 20)
# Needs: cmake and g++ (builds bench/accounts_store.cpp RelWithDebInfo into build/bench), sqlite3
#        for the integrity check (optional; Debian package sqlite3).
# Knobs: HANDLES (default 50), HASHES (default 200), BENCH_DIR (scratch directory, default a
#        new one under /tmp, removed afterwards unless KEEP=1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
processes=${1:-200}
visits=${2:-20}
handles=${HANDLES:-50}
hashes=${HASHES:-200}

build=$root/build/bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target accounts_store -j "${JOBS:-$(nproc)}" >/dev/null
work=${BENCH_DIR:-$(mktemp -d /tmp/quorvex-accounts-bench-XXXXXX)}
mkdir -p "$work"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT

echo "$processes processes, $visits visits each, $handles handles, $hashes hashes; $(nproc) cores"
"$build/bench/accounts_store" "$work/users.db" "$processes" "$visits" "$handles" "$hashes"
if command -v sqlite3 >/dev/null; then
  echo "integrity check: $(sqlite3 "$work/users.db" 'PRAGMA integrity_check')"
fi
