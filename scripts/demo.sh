#!/usr/bin/env bash
# Starts quorvex at this terminal on a fresh copy of the sample board in demo-run/.
# Host options given here (for example --mono or --cp437) go to quorvex.
set -eu
cd "$(dirname "$0")/.."
binary=${QUORVEX:-build/default/src/quorvex}
if [ ! -x "$binary" ]; then
  echo "demo: $binary is not built yet; run 'make demo' (or 'make build' first)." >&2
  exit 1
fi
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "demo: the demo is for a terminal; start it from one (not through a pipe)." >&2
  exit 1
fi

run=demo-run
rm -rf "$run"
mkdir -p "$run/downloads"
cp -R samples/QUORVEX.INI samples/display "$run/"

# The demo caller last called three days ago: bulletins 2, 5 and 7 changed since, the rest
# are a fortnight old.
last_call=$(date -d '3 days ago' '+%Y-%m-%d %H:%M')
touch -d '14 days ago' "$run"/display/*
for number in 2 5 7; do
  touch -d '1 day ago' "$run"/display/BLT-$number.*
done

"$binary" --board "$run" --last-call "$last_call" --download-dir "$run/downloads" "$@"

if [ -n "$(ls -A "$run/downloads")" ]; then
  echo "Downloaded on this visit, in $run/downloads/:"
  ls -l "$run/downloads"
fi
