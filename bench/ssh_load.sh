#!/usr/bin/env bash
# SSH load: see bench/listener_load.sh.  Usage: bench/ssh_load.sh [CALLERS]
exec "$(dirname "$0")/listener_load.sh" ssh "$@"
