#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each compares against a peer
# in the same run and reports ratios.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VEK_BENCH_BUILD_DIR:-build/bench}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
export CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BUILD_TESTS=OFF \
  -DVEK_BUILD_BENCH=ON -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# A benchmark that fails (or crashes) does not keep the others from running;
# the script still fails at the end.
status=0
for bench in "$build"/bin/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  if ! "$bench" "$@"; then
    echo "bench: $(basename "$bench") FAILED"
    status=1
  fi
done
exit $status
