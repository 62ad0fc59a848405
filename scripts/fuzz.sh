#!/usr/bin/env bash
# Builds every libFuzzer target with clang (every library instrumented for
# the fuzzer, through ccache like the other builds) and runs each briefly
# (VEK_FUZZ_SECONDS, default 15) from its seeds in <module>/fuzz/corpus/<target>/.
# A crash fails the run; its input is kept in build/fuzz/crashes/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

build="${VEK_FUZZ_BUILD_DIR:-build/fuzz}"
seconds="${VEK_FUZZ_SECONDS:-15}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEK_BUILD_FUZZ=ON -DVEK_BUILD_TESTS=OFF -DVEK_SANITIZE=address,undefined "${launcher[@]}" >/dev/null
targets=$(find . -path ./build -prune -o -name '*Fuzz.cpp' -print | wc -l)
if [ "$targets" -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
# Only the fuzz targets and what they link: the tests have their own build.
fuzz_targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
cmake --build "$build" --parallel "$(nproc)" --target $fuzz_targets
mkdir -p "$build/crashes"
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  for seed in $(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print); do
    seeds+=("$seed")
  done
  echo "fuzz: $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$name-" \
      "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$build/$name.log"; status=1
  fi
done
exit $status
