#!/usr/bin/env bash
# Sets up, builds and runs every test, under AddressSanitizer and
# UndefinedBehaviorSanitizer; builds the fuzz targets with clang and runs each
# briefly first.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VEK_TEST_BUILD_DIR:-build/asan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVEK_SANITIZE=address,undefined -DVEK_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

bash scripts/fuzz.sh

# The thread-heavy platform tests also run under ThreadSanitizer.
tsan="${VEK_TSAN_BUILD_DIR:-build/tsan}"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=thread -DVEK_BUILD_TESTS=ON >/dev/null
cmake --build "$tsan" --parallel "$(nproc)" --target platform_tests
TSAN_OPTIONS="halt_on_error=1" "$tsan/bin/platform_tests" --gtest_brief=1 \
  --gtest_filter='Event*:Thread*:Timer*:TimerTest*:MessageQueue*:NamedObjects*:CancelToken*:CriticalSection*:ManualClock*'

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 120
