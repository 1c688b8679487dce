#!/usr/bin/env bash
# Page loads while other addresses hold every browser process with connections that never
# speak: 16 silent connections from 4 addresses, each opened again as soon as the board
# closes it (plain HTTP), and 1,000 unfinished TLS handshakes (a ClientHello's first bytes)
# from 100 addresses. Prints each case's page-load times (curl's time_total, from
# 127.0.0.1) as median and worst of LOADS loads; the bound the README gives is 2 seconds.
#
# Usage: bench/web_silent_hold.sh
# Needs: bash, python3, curl, openssl, and quorvex with its TLS plug-in built
#        (QUORVEX=/path/to/quorvex, default build/default/src/quorvex).
# Knobs: LOADS (page loads per case, default 20).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
quorvex=${QUORVEX:-$root/build/default/src/quorvex}
loads=${LOADS:-20}
[[ -x $quorvex ]] || { echo "web_silent_hold.sh needs $quorvex (cmake --build --preset default)" >&2; exit 1; }
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$scratch/key.pem" \
  -out "$scratch/cert.pem" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
chmod 600 "$scratch/key.pem"

# Starts quorvex serving the page (extra options after), waits for its port; sets port.
serve() {
  "$quorvex" --listen-web 127.0.0.1:0 --display-dir "$root/samples/display" \
    --module "$root/samples/QUORVEX.EXE" --log "$scratch/log" "$@" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    port=$(sed -n 's/.*web page on .* port \([0-9]*\).*/\1/p' "$scratch/log" 2>/dev/null | head -1)
    [[ -n $port ]] && return 0
    sleep 0.1
  done
  echo "quorvex did not start: $(cat "$scratch/log")" >&2
  exit 1
}

# Holds connections as the case says until killed; writes "ready" to its standard output.
holder() {
  exec python3 - "$@" <<'PY'
import select, socket, sys
kind, port = sys.argv[1], int(sys.argv[2])
def opened(address, first=b""):
    s = socket.socket()
    s.bind((address, 0))
    s.connect(("127.0.0.1", port))
    if first:
        s.send(first)
    return s
if kind == "silent":
    held = {opened("127.0.7.%d" % a): "127.0.7.%d" % a for a in range(1, 5) for _ in range(4)}
else:
    hello = b"\x16\x03\x01\x00\xc8\x01\x00\x00"
    held = {opened("127.0.6.%d" % a, hello): None for a in range(1, 101) for _ in range(10)}
print("ready", flush=True)
while True:
    readable, _, _ = select.select(list(held), [], [], 1)
    for s in readable:
        try:
            data = s.recv(4096)
        except OSError:
            data = b""
        if data or held[s] is None:
            continue
        address = held.pop(s)
        s.close()
        try:
            held[opened(address)] = address
        except OSError:
            sys.exit(0)  # the board is gone
PY
}

# Page loads over scheme; prints median and worst time_total.
measure() {
  local scheme=$1 label=$2 times=()
  for _ in $(seq "$loads"); do
    times+=("$(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 10 \
      --cacert "$scratch/cert.pem" "$scheme://127.0.0.1:$port/" || true)")
  done
  printf '%s\n' "${times[@]}" | python3 -c '
import sys
rows = [line.split() for line in sys.stdin if line.strip()]
ok = sorted(float(t) for code, t in rows if code == "200")
label = sys.argv[1]
if not ok:
    print("%s: no page load answered 200" % label)
else:
    print("%s: %d of %d loads 200, median %.3f s, worst %.3f s"
          % (label, len(ok), len(rows), ok[len(ok) // 2], ok[-1]))' "$label"
}

for case in silent tls; do
  : >"$scratch/log"
  if [[ $case == tls ]]; then
    serve --tls-cert "$scratch/cert.pem" --tls-key "$scratch/key.pem"
  else
    serve
  fi
  coproc HOLD { holder "$case" "$port"; }
  pids+=("$HOLD_PID")
  read -r _ <&"${HOLD[0]}"
  if [[ $case == tls ]]; then
    measure https "1,000 unfinished TLS handshakes from 100 addresses"
  else
    measure http "16 silent connections from 4 addresses, reopened"
  fi
  kill "$HOLD_PID" "${pids[0]}" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
done
