#!/usr/bin/env bash
# Web load (WebSocket callers): see bench/listener_load.sh.  Usage: bench/web_load.sh [CALLERS]
exec "$(dirname "$0")/listener_load.sh" web "$@"
