#!/usr/bin/env bash
# ZMODEM throughput of a download through the host's relay against lrzsz alone: a file sent
# by sz to rz over a plain pair of pipes, then the same file by sendByZmodem (sz relayed
# over a line on a socket pair) to rz. The ratio is pipe time / relay time (target: 0.8).
#
# Usage: bench/zmodem_throughput.sh [MIB]        (default 10 MiB)
# Needs: bash 5, lrzsz (sz, rz), cmake and g++ (builds bench/zmodem_throughput.cpp into
#        build/bench unless ZMODEM_BENCH=/path/to/zmodem_throughput is given).
# Knobs: RUNS (timed runs of each, default 7; the median counts), ESCAPE=1 (sz -e on both
#        sides), TELNET=1 (the relay on a telnet line, as a listener's node has it, with a
#        telnet client's relay before rz), BENCH_DIR (scratch directory, default a new one under /tmp, removed
#        afterwards unless KEEP=1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-10}
runs=${RUNS:-7}
escape=()
[[ ${ESCAPE:-0} == 1 ]] && escape=(-e)
telnet=()
[[ ${TELNET:-0} == 1 ]] && telnet=(--telnet)

need() { command -v "$1" >/dev/null 2>&1 || { echo "zmodem_throughput.sh needs $1 ($2)" >&2; exit 1; }; }
need sz "Debian package lrzsz"
need rz "Debian package lrzsz"
((BASH_VERSINFO[0] >= 5)) || { echo "zmodem_throughput.sh needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

bench=${ZMODEM_BENCH:-}
if [[ -z $bench ]]; then
  need cmake "to build the bench program"
  build=$root/build/bench
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target zmodem_throughput -j "${JOBS:-$(nproc)}" >/dev/null
  bench=$build/bench/zmodem_throughput
fi

work=${BENCH_DIR:-$(mktemp -d /tmp/quorvex-zmodem-XXXXXX)}
mkdir -p "$work"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT
file=$work/BULLETIN.ANS
head -c $((mib * 1024 * 1024)) /dev/urandom >"$file"

# Two named pipes, each opened read-write so that neither side blocks opening it.
mkfifo "$work/to-rz" "$work/to-sz"
pipeRun() {
  rm -rf "$work/pipe" && mkdir "$work/pipe"
  sz "${escape[@]}" -- "$file" 0<>"$work/to-sz" 1<>"$work/to-rz" 2>/dev/null &
  local sender=$!
  (cd "$work/pipe" && rz 0<>"$work/to-rz" 1<>"$work/to-sz" 2>/dev/null)
  wait "$sender"
}
relayRun() {
  rm -rf "$work/relay" && mkdir "$work/relay"
  "$bench" "$file" "$work/relay" "${escape[@]}" "${telnet[@]}" >"$work/relay.out" ||
    { echo "relay run failed: $(cat "$work/relay.out")" >&2; exit 1; }
}

# Median wall time in milliseconds; the two take turns so they share what the machine does.
declare -A samples=([pipe]="" [relay]="")
for ((i = 0; i <= runs; i++)); do
  for name in pipe relay; do
    start=$EPOCHREALTIME
    "${name}Run"
    end=$EPOCHREALTIME
    cmp -s "$file" "$work/$name/BULLETIN.ANS" || { echo "$name run: file differs" >&2; exit 1; }
    ((i == 0)) || samples[$name]+="$((${end/./} - ${start/./}))"$'\n'  # round 0 warms up
  done
done
median() { printf '%s' "$1" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'; }
pipeMs=$(median "${samples[pipe]}")
relayMs=$(median "${samples[relay]}")
ratio=$(awk -v p="$pipeMs" -v r="$relayMs" 'BEGIN { printf "%.2f", p / r }')
rate() { awk -v ms="$1" -v mib="$mib" 'BEGIN { printf "%.1f", mib / (ms / 1000) }'; }

printf '%-28s %10s %10s\n' "${mib} MiB${escape:+ with sz -e}" ms MiB/s
printf '%-28s %10s %10s\n' "sz -> rz over pipes" "$pipeMs" "$(rate "$pipeMs")"
printf '%-28s %10s %10s\n' "sendByZmodem${telnet:+ (telnet)} -> rz" "$relayMs" "$(rate "$relayMs")"
if awk "BEGIN { exit !($ratio >= 0.8) }"; then verdict=ok; else verdict=MISS; fi
echo "$verdict    relay throughput / pipe throughput = $ratio (target >= 0.80)"
