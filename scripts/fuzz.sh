#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) and runs each for a bounded time.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 10); TARGET names (default every target in fuzz/CMakeLists.txt).
# Each target first replays its crash reproducers in fuzz/regressions/TARGET/, then fuzzes from its seeds
# in fuzz/corpus/TARGET/ (never written to) and the inputs it found before in BUILD/corpus/TARGET/.
# Crash inputs land in BUILD/artifacts/TARGET/. Exits non-zero when any target crashes, leaks or times out.
# KD_FUZZ_BUILD names the build folder (default build-fuzz); the main build is not touched.
# KD_FUZZ_JOBS is how many targets run at once (default half the cores).
# KD_FUZZ_TIMEOUT is the seconds one input may take before it counts as a hang (default 30: generous, so
# that a busy CI machine does not report a hang; every parser here takes well under a millisecond).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: SECONDS must be a whole number above 0, not '$seconds'" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))

missing=()
for pkg in clang libclang-rt-14-dev llvm-14; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: missing Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
  exit 2
fi

build=${KD_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^kd_add_fuzzer(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/bin/llvm-symbolizer-14}

# The dictionary of a target: fuzz/dictionaries/TARGET.dict, else the one of its family (backend_* -> backend).
dictionary_of() {
  for name in "$1" "${1%%_*}"; do
    if [ -f "fuzz/dictionaries/$name.dict" ]; then
      echo "fuzz/dictionaries/$name.dict"
      return
    fi
  done
}

# Runs one target: its regression inputs, then the fuzzing itself. Writes its summary line to
# BUILD/logs/TARGET.summary and exits non-zero when it failed.
run_target() {
  local target=$1
  local binary="$build/bin/$target"
  local summary_file="$build/logs/$target.summary"
  mkdir -p "$build/logs"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target '$target' in $build/bin" >&2
    printf '%-22s no such target\n' "$target" >"$summary_file"
    return 1
  fi
  local seeds="fuzz/corpus/$target"
  local found="$build/corpus/$target"
  local artifacts="$build/artifacts/$target"
  local log="$build/logs/$target.log"
  mkdir -p "$found" "$artifacts"

  # A reproducer of a fixed crash must keep passing.
  local regressions=() broken=0 input
  if [ -d "fuzz/regressions/$target" ]; then
    mapfile -t regressions < <(find "fuzz/regressions/$target" -type f ! -name '*.md' | sort)
  fi
  for input in "${regressions[@]}"; do
    if ! "$binary" "$input" >"$build/logs/$target.regression.log" 2>&1; then
      broken=$((broken + 1))
      echo "fuzz: $target still crashes on $input:" >&2
      grep -a -m 1 -A 30 -E '^==[0-9]+==|runtime error|fuzz property broken|what\(\)' \
        "$build/logs/$target.regression.log" >&2 || tail -n 30 "$build/logs/$target.regression.log" >&2
    fi
  done
  if [ "$broken" -gt 0 ]; then
    printf '%-22s %d regression input(s) still crash\n' "$target" "$broken" >"$summary_file"
    return 1
  fi

  local options=(-max_total_time="$seconds" -timeout="${KD_FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$artifacts/")
  local dict
  dict=$(dictionary_of "$target")
  if [ -n "$dict" ]; then options+=(-dict="$dict"); fi
  echo "fuzz: $target for ${seconds}s"
  local status=0
  "$binary" "${options[@]}" "$found" "$seeds" >"$log" 2>&1 || status=$?

  local done_line runs speed cov ft corp result reason
  done_line=$(grep -a 'DONE ' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    reason=$(sed -n 's/^SUMMARY: \(libFuzzer: \)\{0,1\}//p' "$log" | head -n 1)
    result="FAILED (exit $status${reason:+: $reason})"
    echo "fuzz: $target failed; log $log, inputs in $artifacts/" >&2
    grep -a -m 1 -A 40 -E '^==[0-9]+==|runtime error|fuzz property broken|deadly signal|uncaught' "$log" >&2 ||
      tail -n 40 "$log" >&2
  fi
  printf '%-22s runs %-9s exec/s %-7s cov %-6s ft %-6s corpus %-6s %s\n' \
    "$target" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result" >"$summary_file"
  [ "$status" -eq 0 ]
}

# Targets run side by side, KD_FUZZ_JOBS at a time (default: half the cores, at least one), each on one core.
jobs=${KD_FUZZ_JOBS:-$(($(nproc) / 2))}
if ! [[ "$jobs" =~ ^[0-9]+$ ]] || [ "$jobs" -lt 1 ]; then jobs=1; fi
mkdir -p "$build/logs"
for target in "${targets[@]}"; do
  rm -f "$build/logs/$target.summary" "$build/logs/$target.failed"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (run_target "$target" || touch "$build/logs/$target.failed") &
done
wait
failed=()
summary=()
for target in "${targets[@]}"; do
  if [ -e "$build/logs/$target.failed" ] || [ ! -e "$build/logs/$target.summary" ]; then failed+=("$target"); fi
  summary+=("$(cat "$build/logs/$target.summary" 2>/dev/null || printf '%-22s no summary' "$target")")
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s without a crash"
