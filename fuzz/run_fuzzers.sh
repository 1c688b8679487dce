#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for FUZZ_SECONDS (default 60) each, in
# parallel on FUZZ_JOBS cores at most (default 3). New inputs go to build/fuzz/corpus/<target>
# (seeded from fuzz/corpus/<target>); crashing inputs to build/fuzz/findings/<target>/.
# A crashing input belongs in fuzz/corpus/<target>/ once its fault is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-3}
targets=(${FUZZ_TARGETS:-profile_reader option_scanner module_run telnet_codec proxy_v1 proxy_v2
  door32_sys door_sys dorinfo escape_sequence websocket_frames board_settings})

running=0
for target in "${targets[@]}"; do
  fuzzer=$build/fuzz/${target}_fuzzer
  [[ -x $fuzzer ]] || { echo "missing $fuzzer: run 'make fuzz-build' first" >&2; exit 1; }
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  dict=()
  [[ -f $root/fuzz/$target.dict ]] && dict=(-dict="$root/fuzz/$target.dict")
  echo "fuzzing $target for ${seconds}s (log: $build/findings/$target.log)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$build/findings/$target.log" 2>&1 &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
for target in "${targets[@]}"; do
  line=$(grep -E '^#[0-9]+' "$build/findings/$target.log" | tail -n 1 || true)
  echo "$target: ${line:-no status line}"
  if ls "$build/findings/$target"/crash-* "$build/findings/$target"/leak-* \
      "$build/findings/$target"/timeout-* "$build/findings/$target"/oom-* >/dev/null 2>&1; then
    echo "  findings in $build/findings/$target/" >&2
    status=1
  fi
done
exit $status
