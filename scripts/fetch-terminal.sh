#!/usr/bin/env bash
# Fetches the web page's terminal library (npm ci, pinned by web/package-lock.json) when it is
# missing or older than the lock file. Without npm, or when npm cannot reach its registry, it
# says so and succeeds: the build then serves the page that says it was built without its
# terminal. With --require a fetch that fails is a failure (make test needs the terminal).
# Usage: fetch-terminal.sh [--require] [WEB_DIR]   (WEB_DIR defaults to web/ of the source)
set -u
require=0
if [ "${1:-}" = --require ]; then require=1; shift; fi
web=${1:-"$(dirname "$0")/../web"}
stamp=$web/node_modules/.fetched

if [ -f "$stamp" ] && [ "$stamp" -nt "$web/package.json" ] && [ "$stamp" -nt "$web/package-lock.json" ]; then
  exit 0
fi
without() {
  echo "$1" >&2
  if [ $require = 1 ]; then exit 1; fi
  echo "The web page is built without its terminal (it says so to a browser); once npm can" >&2
  echo "fetch it, run make again to build it in." >&2
  exit 0
}
if ! command -v npm >/dev/null 2>&1; then
  without "npm is not installed (Debian: nodejs npm): the web page's terminal library cannot be fetched."
fi
echo "Fetching the web page's terminal library (npm ci, pinned by web/package-lock.json)." >&2
# Bounded, so that a machine without the registry is told in seconds rather than minutes.
if npm ci --prefix "$web" --no-audit --no-fund --fetch-retries=1 --fetch-timeout=60000 >&2; then
  touch "$stamp"
  exit 0
fi
# npm ci empties node_modules first; what a failed one leaves is never half used.
rm -rf "$web/node_modules"
without "npm ci failed (is the npm registry reachable from here?): the web page's terminal library was not fetched."
