#!/usr/bin/env bash
# Runs every libFuzzer target briefly (VEK_FUZZ_SECONDS, default 15 on eight
# cores, less on fewer, at least 5) from its seeds in
# <module>/fuzz/corpus/<target>/, as many at a time as there are cores. The
# targets are built in the asanfuzz build (clang, Debug, ASan+UBSan, every
# library instrumented for libFuzzer: scripts/configure.sh), only they and
# what they link; a longer, faster run of one's own can use the optimised
# fuzz build instead: VEK_FUZZ_BUILD=fuzz (folder build/fuzz). The targets that read their inputs
# through files work in a memory file system (/dev/shm) where there is one.
# A crash fails the run; its input is kept in <build folder>/crashes/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
. scripts/configure.sh

kind="${VEK_FUZZ_BUILD:-asanfuzz}"
build="${VEK_FUZZ_BUILD_DIR:-build/$kind}"
jobs="$(nproc)"
# 15 s a target on eight cores or more; fewer cores share the same budget
# of machine time, down to 5 s a target.
seconds_default=$((15 * jobs / 8))
if [ "$seconds_default" -gt 15 ]; then seconds_default=15; fi
if [ "$seconds_default" -lt 5 ]; then seconds_default=5; fi
seconds="${VEK_FUZZ_SECONDS:-$seconds_default}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
vek_configure "$kind" "$build"
targets=$(find . -path ./build -prune -o -name '*Fuzz.cpp' -print | wc -l)
if [ "$targets" -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
# Only the fuzz targets and what they link.
fuzz_targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
vek_build "$build" --parallel "$jobs" --target $fuzz_targets
mkdir -p "$build/crashes"
build="$(cd "$build" && pwd)"

scratch="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=/dev/shm
fi
work="$(mktemp -d "$scratch/vek-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# run_one <fuzzer>: one target for its time; writes its result beside its log.
run_one() {
  local fuzzer="$1" name corpus seed
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$work/$name"
  local seeds=()
  for seed in $(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print); do
    seeds+=("$seed")
  done
  if TMPDIR="$work/$name" "$fuzzer" -max_total_time="$seconds" \
      -artifact_prefix="$build/crashes/$name-" "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    echo ok >"$build/$name.result"
  else
    echo failed >"$build/$name.result"
  fi
  echo "fuzz: $name $(cat "$build/$name.result"), $(grep -o 'exec/s: [0-9]*' "$build/$name.log" | tail -1)"
}
export -f run_one
export build work seconds

rm -f "$build"/fuzz_*.result
find "$build/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable -print0 | sort -z |
  xargs -0 -n 1 -P "$jobs" bash -c 'run_one "$1"' _
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  if [ "$(cat "$build/$name.result" 2>/dev/null)" != ok ]; then
    echo "fuzz: $name FAILED"
    tail -40 "$build/$name.log" 2>/dev/null
    status=1
  fi
done
exit $status
