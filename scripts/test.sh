#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit, GUI and
# integration tests, all of them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests under ThreadSanitizer, a short run
# of each fuzz target, and the benchmarks once (reported, not asserted).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages

jobs=$(nproc)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
fuzz_seconds=${VESKAVUE_FUZZ_SECONDS:-60}

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAVUE_WERROR=ON -DVESKAVUE_BENCH=ON >/dev/null
cmake --build build -j "$jobs"

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer (everything)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESKAVUE_SANITIZE=ON -DVESKAVUE_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"

echo "== build with ThreadSanitizer (core and unit tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAVUE_CORE_ONLY=ON -DVESKAVUE_TSAN=ON \
  -DVESKAVUE_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs"

echo "== build fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESKAVUE_CORE_ONLY=ON -DVESKAVUE_FUZZ=ON -DVESKAVUE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

status=0
# ctest in its folder with its output kept; a skipped test fails the run as
# a failed one does: every test must run on a fresh Debian machine, and a
# missing locale, tool or file system feature must not pass as success.
run_ctest() {
  local dir=$1 log
  shift
  log=$(mktemp)
  local rc=0
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log" || rc=1
  if grep -q '(Skipped)' "$log"; then
    echo "== skipped in $dir (each must run here):"
    grep '(Skipped)' "$log"
    skipped=1
    rc=1
  fi
  rm -f "$log"
  return $rc
}
# The GUI tests measure hint timings: they all run before the fuzzers load the machine.
echo "== unit, GUI and integration tests"
run_ctest build -j "$jobs" || status=1

echo "== every test under AddressSanitizer and UndefinedBehaviorSanitizer"
lsan_options=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
ubsan_options=print_stacktrace=1:halt_on_error=1
skipped=0
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=$lsan_options \
  UBSAN_OPTIONS=$ubsan_options run_ctest build-asan -j "$jobs"; then
  # A leak inside Qt is suppressed by a name that only a full allocation
  # stack shows (see lsan.supp): the failed tests run once more with one.
  # Whatever fails there is a failure.
  if [ "$skipped" = 0 ]; then
    echo "== the tests that failed under the sanitizers, once more with full allocation stacks"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=$lsan_options \
      UBSAN_OPTIONS=$ubsan_options run_ctest build-asan --rerun-failed || status=1
  else
    status=1
  fi
fi

echo "== fuzzing, ${fuzz_seconds}s a target (in the background)"
mkdir -p build-fuzz/logs
fuzz_pids=()
for f in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/${name#fuzz_}
  [ -d "$seeds" ] || seeds=
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0 \
    "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 "$corpus" $seeds \
    >"build-fuzz/logs/$name.log" 2>&1 &
  fuzz_pids+=("$!:$name")
done

echo "== unit tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -j "$jobs" -L unit ||
  status=1

for entry in "${fuzz_pids[@]}"; do
  pid=${entry%%:*}; name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs' "build-fuzz/logs/$name.log" | tail -1)"
  else
    echo "fuzz $name FAILED:"; tail -40 "build-fuzz/logs/$name.log"; status=1
  fi
done

echo "== benchmarks (reported, not asserted)"
if [ -f build/bench/run_benchmarks.sh ]; then
  bash build/bench/run_benchmarks.sh || echo "(benchmarks did not complete)"
fi
# Whole processes side by side with their floors, and the viewer on a large
# plate beside saods9 (on an Xvfb screen of the script's own).
bash bench/whole_process.sh build 5 || echo "(whole-process figures did not complete)"
bash bench/viewer_start.sh build 3 || echo "(viewer start figures did not complete)"
bash bench/finder_charts.sh build 3 || echo "(finder chart figures did not complete)"

if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
