#!/usr/bin/env bash
# Telnet load: see bench/listener_load.sh.  Usage: bench/telnet_load.sh [CALLERS]
exec "$(dirname "$0")/listener_load.sh" telnet "$@"
