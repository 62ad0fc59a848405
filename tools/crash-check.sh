#!/usr/bin/env bash
# Kills writers of a sorted data file, of the registry and of "VEK.cfg" at
# random moments and checks after each kill that the file is whole: the old
# content or the new, never torn, short or a mix.
#
# Usage: tools/crash-check.sh <vekcrash program> [kills per kind, default 50]
#
# vekcrash kills itself (SIGKILL) at a file-system call picked at random,
# partway through the write when that call is a write. With VEK_CRASH_EXTERNAL=1
# the script kills it from outside instead, after a random delay.
set -euo pipefail

driver="$1"
kills="${2:-50}"
# A process kill loses nothing the kernel has taken, so memory-backed storage
# shows the same and spares the disk the many flushes.
base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
root="$(mktemp -d "$base/vek-crash-XXXXXX")"
trap 'rm -rf "$root"' EXIT

failures=0
for kind in sort registry cfg; do
  folder="$root/$kind"
  mkdir -p "$folder"
  "$driver" setup "$kind" "$folder"
  killed=0
  for ((i = 1; i <= kills; i++)); do
    seed=$((RANDOM * 32768 + RANDOM + 1))
    status=0
    if [ "${VEK_CRASH_EXTERNAL:-0}" = 1 ]; then
      "$driver" run "$kind" "$folder" 0 &
      pid=$!
      sleep "0.$(printf '%03d' $((RANDOM % 300)))"
      kill -9 "$pid" 2>/dev/null || true
      { wait "$pid"; } 2>/dev/null || status=$?
    else
      { "$driver" run "$kind" "$folder" "$seed"; } 2>/dev/null || status=$?
    fi
    case "$status" in
      137) killed=$((killed + 1)) ;;
      0) ;; # finished before its moment came
      *) echo "$kind: run $i (seed $seed) failed with status $status"; failures=$((failures + 1)) ;;
    esac
    if ! "$driver" check "$kind" "$folder"; then
      echo "$kind: not whole after run $i (seed $seed)"
      failures=$((failures + 1))
    fi
  done
  if [ "$killed" -eq 0 ]; then
    echo "$kind: no run was killed: nothing was checked"
    failures=$((failures + 1))
  fi
  # A writer that runs to its end removes what the killed ones left behind.
  "$driver" run "$kind" "$folder" 0
  "$driver" check "$kind" "$folder" || failures=$((failures + 1))
  "$driver" leftovers "$kind" "$folder" || failures=$((failures + 1))
  echo "$kind: $killed of $kills runs killed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
