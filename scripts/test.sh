#!/usr/bin/env bash
# Builds the tree in every configuration CI checks and runs the tests there:
#
#   asan  clang, Debug, AddressSanitizer + UndefinedBehaviorSanitizer: every
#         test
#   rel   g++, RelWithDebInfo (-O2), no sanitizers, the build users run: every test
#   tsan  clang, ThreadSanitizer: every test (nearly every test program starts threads)
#   fuzz  every libFuzzer target built (asanfuzz: ASan + UBSan, libraries
#         instrumented for libFuzzer) and run briefly (scripts/fuzz.sh)
#
# How each is configured is in scripts/configure.sh (unity builds, lld, line
# tables only). Each configuration is built once, through ccache (the cache
# lives outside the clone, so a fresh clone compiles only what changed); the
# rel folder is the one scripts/run.sh builds the programs in. ctest runs a
# test program once a suite (cmake/VekTestSuites.cmake); a suite's time
# limit is the stage's limit for each of its tests. Every stage
# runs even when an earlier one failed; the run ends with each stage's result
# and each ctest summary, and exits non-zero when any stage failed.
#
# VEK_TEST_STAGES picks stages (default "asan rel tsan fuzz"); build folders
# are build/<stage>, or VEK_TEST_BUILD_DIR, VEK_REL_BUILD_DIR, VEK_TSAN_BUILD_DIR.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh || exit 1
. scripts/configure.sh

stages="${VEK_TEST_STAGES:-asan rel tsan fuzz}"
jobs="$(nproc)"
# Most tests wait on sockets, processes and clocks more than they compute:
# on a small machine more of them run at once than there are cores.
test_jobs=$((jobs < 4 ? 4 : jobs))
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
export CCACHE_NOHASHDIR=true
logs="$top/build/logs"
mkdir -p "$logs"
rm -f "$logs"/*.ctest.log
ccache --zero-stats >/dev/null 2>&1 || true

results=()
failed=0
run_start=$SECONDS

# stage <name> <command...>: runs one stage, records its result and time.
stage() {
  local name="$1"
  shift
  local start=$SECONDS
  echo "== $name"
  if "$@"; then
    results+=("$(printf '%-12s ok      %5ss' "$name" $((SECONDS - start)))")
  else
    results+=("$(printf '%-12s FAILED  %5ss' "$name" $((SECONDS - start)))")
    failed=1
  fi
}

# build <kind> <dir>: configures and builds everything.
build() {
  vek_configure "$1" "$2" && vek_build "$2" --parallel "$jobs"
}

# tests <dir> <name> <timeout>: the whole ctest suite, its output kept in a log.
tests() {
  local dir="$1" name="$2" timeout="$3"
  (cd "$dir" && VEK_TEST_TIMEOUT="$timeout" ctest --output-on-failure --parallel "$test_jobs" \
    --timeout "$timeout") \
    2>&1 | tee "$logs/$name.ctest.log"
}

asan_tests() {
  (
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    tests "$1" asan 120
  )
}

tsan_tests() {
  (
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
    tests "$1" tsan 300
  )
}

for name in $stages; do
  case "$name" in
    asan)
      dir="${VEK_TEST_BUILD_DIR:-build/asan}"
      stage "asan build" build asan "$dir"
      stage "asan tests" asan_tests "$dir"
      ;;
    rel)
      dir="${VEK_REL_BUILD_DIR:-build/rel}"
      stage "rel build" build rel "$dir"
      stage "rel tests" tests "$dir" rel 120
      ;;
    tsan)
      dir="${VEK_TSAN_BUILD_DIR:-build/tsan}"
      stage "tsan build" build tsan "$dir"
      stage "tsan tests" tsan_tests "$dir"
      ;;
    fuzz)
      # Builds the fuzz targets (build/asanfuzz) and runs each briefly.
      stage "fuzz" bash scripts/fuzz.sh
      ;;
    *)
      echo "test: unknown stage $name"
      failed=1
      ;;
  esac
done

echo
echo "== summary ($((SECONDS - run_start))s on $jobs cores)"
printf '%s\n' "${results[@]}"
ccache --show-stats 2>/dev/null | grep -E '^(Cacheable calls|  Hits|  Misses)' || true
for name in $stages; do
  log="$logs/$name.ctest.log"
  [ -e "$log" ] || continue
  echo "-- ctest $name:"
  if grep -q 'tests passed, ' "$log"; then
    sed -n '/tests passed, /,$p' "$log"
  else
    echo "(no summary: ctest did not run to its end)"
  fi
done
exit $failed
