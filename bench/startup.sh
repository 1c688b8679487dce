#!/usr/bin/env bash
# Start-up cost of quorvex as the display directory grows, side by side with the two
# commands that bound it: `find` picking the bulletin files out of the directory, and
# `ls -f`, one bare directory pass (the floor for reading a directory at all).
#
# Usage: bench/startup.sh [SIZES...]        (default sizes: 1000 10000 100000)
# Needs: bash 5, cmake and g++ (to build bench/bare_scan.cpp, and quorvex unless
#        QUORVEX=/path/to/quorvex is given, RelWithDebInfo into build/bench), GNU time as /usr/bin/time (Debian: apt-get
#        install time), GNU find and ls, and strace for the profile-open count (optional).
# Knobs: RUNS (timed runs per command and size, default 21), BENCH_DIR (scratch directory,
#        default a new one under /tmp, removed afterwards unless KEEP=1).
#
# Each size gets a display directory of that many files: about 2,000 bulletin files
# (BLT-n.ANS and BLT-n.ASC, half of them newer than the caller's last call; half the
# directory when it is smaller) and other display files for the rest. The quorvex run is a
# whole visit with the caller typing Q at the first prompt and module option -N, so its
# time is the time from start to the first prompt plus the quit. A fourth column times
# bench/bare_scan.cpp: one readdir pass and a stat of every BLT- name, nothing else, the
# floor for any catalogue scan on this machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 10000 100000)
runs=${RUNS:-21}

need() { command -v "$1" >/dev/null 2>&1 || { echo "startup.sh needs $1 ($2)" >&2; exit 1; }; }
need find "GNU findutils"
need ls "GNU coreutils"
[[ -x /usr/bin/time ]] && /usr/bin/time -f %M true >/dev/null 2>&1 ||
  { echo "startup.sh needs GNU time as /usr/bin/time (Debian package: time)" >&2; exit 1; }
((BASH_VERSINFO[0] >= 5)) || { echo "startup.sh needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

# bare_scan, and quorvex unless QUORVEX names one, built RelWithDebInfo into build/bench.
need cmake "to build quorvex and bench/bare_scan.cpp"
build=$root/build/bench
targets=(bare_scan)
[[ -n ${QUORVEX:-} ]] || targets+=(quorvex)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-$(nproc)}" >/dev/null
quorvex=${QUORVEX:-$build/src/quorvex}
bare_scan=$build/bench/bare_scan

work=${BENCH_DIR:-$(mktemp -d /tmp/quorvex-bench-XXXXXX)}
mkdir -p "$work"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT

# The board: a profile beside the module, and the caller's one line of input.
mkdir -p "$work/bbs"
cat >"$work/bbs/QUORVEX.INI" <<'PROFILE'
[General]
ShowFile=MENU
ListNew=True
NewOnly=False
NoXfer=False
RootName=BLT-
[ListColor]
Text=
Numbers=
[PromptColor]
Menu=Command? 
MenuNX=Command (no downloads)? 
Auto=Next? 
AutoNX=Next (no downloads)? 
PROFILE
printf 'Q\n' >"$work/keys"
lastCall="2025-06-01 12:00"
lookups=12  # 3 switches, RootName, ShowFile, AutoRead, 2 list colours, 4 prompts

# A display directory of n files.
makeDirectory() {
  local n=$1 dir=$2
  local bulletins=$((n / 2 < 1996 ? n / 2 : 1996))
  local numbers=$((bulletins / 2))
  mkdir -p "$dir"
  (
    cd "$dir"
    printf 'menu screen\n' >MENU.ANS
    seq 1 2 "$numbers" | sed 's/.*/BLT-&.ANS\nBLT-&.ASC/' | xargs touch -d "2025-06-02 12:00"
    seq 2 2 "$numbers" | sed 's/.*/BLT-&.ANS\nBLT-&.ASC/' | xargs touch -d "2025-05-01 12:00"
    # The rest: other screens and texts, some with names close to the bulletins'.
    seq 1 $((n - bulletins - 1)) | awk '{
      k = $1 % 5
      if (k == 0) print "SCR" $1 ".ANS"; else if (k == 1) print "SCR" $1 ".ASC";
      else if (k == 2) print "BLT" $1 ".ASC"; else if (k == 3) print "NEWS" $1 ".TXT";
      else print "B" $1 ".A" (k % 10) }' | xargs touch -d "2025-05-15 12:00"
  )
}

# Median wall time of each command in milliseconds; the commands take turns, so that
# they share whatever the machine is doing.
declare -A median
timeSideBySide() {
  local dir=$1
  local -a qcmd=("$quorvex" --display-dir "$dir/" --module "$work/bbs/QUORVEX.EXE"
    --input "$work/keys" --last-call "$lastCall" -- -N)
  local -a names=(quorvex find ls scan)
  declare -A samples=()
  local i name start end
  for name in "${names[@]}"; do samples[$name]=""; done
  for ((i = 0; i <= runs; i++)); do
    for name in "${names[@]}"; do
      start=$EPOCHREALTIME
      case $name in
        quorvex) "${qcmd[@]}" >/dev/null 2>&1 ;;
        find) find "$dir" -maxdepth 1 -iname 'BLT-*.A*' -printf '%T@ %p\n' >/dev/null ;;
        ls) ls -f "$dir" >/dev/null ;;
        scan) "$bare_scan" "$dir" BLT- >/dev/null ;;
      esac
      end=$EPOCHREALTIME
      # The first round only warms the caches.
      ((i == 0)) || samples[$name]+="$(((${end/./} - ${start/./})))"$'\n'
    done
  done
  for name in "${names[@]}"; do
    median[$name]=$(printf '%s' "${samples[$name]}" | sort -n | awk '{ v[NR] = $1 }
      END { printf "%.2f", v[int((NR + 1) / 2)] / 1000 }')
  done
}

peakKiB() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

printf '%-8s %11s %9s %9s %9s %9s %9s %9s %9s %12s %10s %10s\n' files quorvex_ms find_ms ls_ms \
  scan_ms q/find q/ls q/scan scan/ls quorvex_KiB find_KiB ls_KiB
declare -A rss ratioFind ratioLs ratioScan
for n in "${sizes[@]}"; do
  dir=$work/d$n
  [[ -d $dir ]] || makeDirectory "$n" "$dir"
  timeSideBySide "$dir"
  rss[$n]=$(peakKiB "$quorvex" --display-dir "$dir/" --module "$work/bbs/QUORVEX.EXE" \
    --input "$work/keys" --last-call "$lastCall" -- -N)
  findKiB=$(peakKiB find "$dir" -maxdepth 1 -iname 'BLT-*.A*' -printf '%T@ %p\n')
  lsKiB=$(peakKiB ls -f "$dir")
  ratioFind[$n]=$(awk -v a="${median[quorvex]}" -v b="${median[find]}" 'BEGIN { printf "%.2f", a / b }')
  ratioLs[$n]=$(awk -v a="${median[quorvex]}" -v b="${median[ls]}" 'BEGIN { printf "%.2f", a / b }')
  ratioScan[$n]=$(awk -v a="${median[quorvex]}" -v b="${median[scan]}" 'BEGIN { printf "%.2f", a / b }')
  scanLs=$(awk -v a="${median[scan]}" -v b="${median[ls]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-8s %11s %9s %9s %9s %9s %9s %9s %9s %12s %10s %10s\n' "$n" "${median[quorvex]}" \
    "${median[find]}" "${median[ls]}" "${median[scan]}" "${ratioFind[$n]}" "${ratioLs[$n]}" \
    "${ratioScan[$n]}" "$scanLs" "${rss[$n]}" "$findKiB" "$lsKiB"
done

# How often one start-up opens the profile and reads the display directory.
largest=${sizes[-1]}
if command -v strace >/dev/null 2>&1; then
  log=$work/strace.log
  strace -f -qq -e trace=open,openat -o "$log" "$quorvex" --display-dir "$work/d$largest/" \
    --module "$work/bbs/QUORVEX.EXE" --input "$work/keys" --last-call "$lastCall" -- -N \
    >/dev/null 2>&1
  opens=$(grep -c 'QUORVEX.INI' "$log" || true)
  passes=$(grep -c "d$largest/\?\", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY" "$log" || true)
  echo "profile opened $opens times for $lookups lookups; display directory read $passes time(s)"
else
  echo "strace not found: profile opens not counted"
fi

# The targets at the largest size.
verdict() { if awk "BEGIN { exit !($2) }"; then echo "ok    $1"; else echo "MISS  $1"; fi; }
echo "targets at $largest files:"
verdict "start-up <= 0.40 x find   (${ratioFind[$largest]})" "${ratioFind[$largest]} <= 0.40"
verdict "start-up <= 0.75 x ls -f  (${ratioLs[$largest]})" "${ratioLs[$largest]} <= 0.75"
first=${sizes[0]}
growth=$((rss[$largest] - rss[$first]))
verdict "peak memory growth ${first} -> ${largest} files under 1024 KiB (${growth} KiB)" \
  "$growth < 1024"
[[ -z ${opens:-} ]] || verdict "profile opened at most once per lookup ($opens for $lookups)" \
  "$opens <= $lookups"
# Start-up itself (the loader, the libraries) shows most at the small size.
[[ -z ${ratioScan[1000]:-} ]] ||
  verdict "start-up at 1000 files <= 2.00 x the bare scan (${ratioScan[1000]})" "${ratioScan[1000]} <= 2.00"
[[ -z ${ratioScan[100000]:-} ]] ||
  verdict "start-up at 100000 files <= 1.10 x the bare scan (${ratioScan[100000]})" "${ratioScan[100000]} <= 1.10"
