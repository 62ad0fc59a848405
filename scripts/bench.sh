#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each compares against a peer
# in the same run and reports ratios.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VEK_BENCH_BUILD_DIR:-build/bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BUILD_TESTS=OFF \
  -DVEK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
for bench in "$build"/bin/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
