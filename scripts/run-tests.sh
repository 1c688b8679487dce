#!/usr/bin/env bash
# Runs the whole suite of one preset: make test provides every tool the tests use, so a
# skipped test there is a fault of the set-up and fails the run, naming the test.
# Usage: run-tests.sh PRESET [ctest options]
set -uo pipefail
cd "$(dirname "$0")/.."
preset=$1; shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT
ctest --preset "$preset" "$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || exit "$status"
if grep -q '(Skipped)' "$output"; then
  echo "run-tests: tests were skipped; make test should have brought what they need:" >&2
  grep '(Skipped)' "$output" >&2
  exit 1
fi
