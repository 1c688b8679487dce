#!/usr/bin/env bash
# Starts quorvex on the sample board. (The interactive demo comes with the terminal form.)
set -eu
cd "$(dirname "$0")/.."
echo "The demo is not ready yet." >&2
