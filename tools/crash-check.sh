#!/usr/bin/env bash
# Kills writers at random moments and checks after each kill that their files
# are whole: the old content or the new, never torn, short or a mix. Writers
# (tools/crashcheck/CrashWriters.h): a sorted data file sorted again ("sort"),
# records inserted into and deleted from a sorted file under its journal
# ("insert"), the registry, "VEK.cfg", a file the host sends ("receive") and
# one it appends to another ("append"), a file a host pushes to the agent's
# file-transfer plug-in block by block ("push"), a zip archive ("zip"), and the
# runtime program itself running a script that inserts and deletes records
# ("vek"). For data files the check opens the file as the runtime does, which
# rolls back the journal a killed writer left.
#
# Usage: tools/crash-check.sh <vekcrash program> [kills per kind, default 50]
#                             [vek program]
#
# Each kill comes, in turn, at a file-system call that vekcrash picks from
# its seed (it kills itself there, partway through a write when the call is
# a write) or from outside: SIGKILL after a random delay once the writer has
# begun to write. VEK_CRASH_EXTERNAL=1 kills only from outside, 0 only at
# calls. "zip" and "vek" write past the file-system seam (the zip library,
# another process): they are always killed from outside. Without a vek
# program "vek" is left out. VEK_CRASH_KINDS lists the kinds to run (all by
# default); up to VEK_CRASH_JOBS of them (default 4) run side by side, each
# in a folder of its own.
set -euo pipefail

driver="$1"
kills="${2:-50}"
vek="${3:-}"
external="${VEK_CRASH_EXTERNAL:-}"
kinds="${VEK_CRASH_KINDS:-sort insert registry cfg receive append push zip vek}"
jobs="${VEK_CRASH_JOBS:-4}"
# A process kill loses nothing the kernel has taken, so memory-backed storage
# shows the same and spares the disk the many flushes.
base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
root="$(mktemp -d "$base/vek-crash-XXXXXX")"
trap 'rm -rf "$root"' EXIT

# Starts the writer of a kind that runs until it is killed; its pid in $pid.
start_writer() {
  local kind="$1" folder="$2" seed="$3"
  if [ "$kind" = vek ]; then
    VEK_CONTROLLER_PORT=$((10000 + RANDOM % 20000)) \
      "$vek" --root "$folder" --presenter headless > /dev/null 2>&1 &
  else
    "$driver" loop "$kind" "$folder" "$seed" 2> /dev/null &
  fi
  pid=$!
}

# The file a writer makes once it has begun to write.
marker_of() {
  if [ "$1" = vek ]; then
    echo "$2/Program Files/VEK/Projects/Default/MK.dat"
  else
    echo "$2/writing"
  fi
}

# Kills the writer once it writes, after up to 0.3 s more (1 s for the
# runtime, whose loop is slower); its exit status in $status.
kill_writer() {
  local marker="$1"
  for ((tries = 0; tries < 6000; tries++)); do
    [ -e "$marker" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.01
  done
  if [ "$kind" = vek ]; then
    sleep "$((RANDOM % 2)).$(printf '%03d' $((RANDOM % 1000)))"
  else
    sleep "0.$(printf '%03d' $((RANDOM % 300)))"
  fi
  kill -9 "$pid" 2> /dev/null || true
  status=0
  { wait "$pid"; } 2> /dev/null || status=$?
}

check_kind() {
  local kind="$1"
  local folder="$root/$kind"
  local killed=0 outside=0 rolled=0 failures=0 finished=0 started=$SECONDS
  mkdir -p "$folder"
  if ! "$driver" setup "$kind" "$folder"; then
    echo "$kind: setup failed"
    return 1
  fi
  for ((i = 1; i <= kills; i++)); do
    seed=$((RANDOM * 32768 + RANDOM + 1))
    from_outside=$((i % 2))
    case "$kind:$external" in
      zip:* | vek:* | *:1) from_outside=1 ;;
      *:0) from_outside=0 ;;
    esac
    status=0
    if [ "$from_outside" = 1 ]; then
      marker="$(marker_of "$kind" "$folder")"
      rm -f "$marker"
      start_writer "$kind" "$folder" "$seed"
      kill_writer "$marker"
    else
      { "$driver" run "$kind" "$folder" "$seed"; } 2> /dev/null || status=$?
    fi
    case "$status" in
      137)
        killed=$((killed + 1))
        outside=$((outside + from_outside))
        ;;
      0) finished=$((finished + 1)) ;; # ended before its moment came
      *) echo "$kind: run $i (seed $seed) failed with status $status"; failures=$((failures + 1)) ;;
    esac
    if out="$("$driver" check "$kind" "$folder")"; then
      [ "$out" = "rolled back" ] && rolled=$((rolled + 1))
    else
      echo "$kind: not whole after run $i (seed $seed)"
      failures=$((failures + 1))
    fi
  done
  if [ "$killed" -eq 0 ]; then
    echo "$kind: no run was killed: nothing was checked"
    failures=$((failures + 1))
  fi
  # A writer that runs to its end removes what the killed ones left behind;
  # the runtime's data file is cleaned by the check's open.
  if [ "$kind" != vek ]; then
    "$driver" finish "$kind" "$folder" || failures=$((failures + 1))
  fi
  "$driver" check "$kind" "$folder" > /dev/null || failures=$((failures + 1))
  "$driver" leftovers "$kind" "$folder" || failures=$((failures + 1))
  echo "$kind: $killed of $kills runs killed ($outside from outside, $finished ended first)," \
    "$rolled journals rolled back, $failures failures, $((SECONDS - started)) s"
  echo "$failures" > "$root/$kind.failures"
}

if [ -z "$vek" ] || [ ! -x "$vek" ]; then
  echo "vek: no runtime program given: left out"
  kinds="${kinds//vek/}"
fi

for kind in $kinds; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  check_kind "$kind" > "$root/$kind.log" 2>&1 &
done
wait

failed=0
for kind in $kinds; do
  cat "$root/$kind.log"
  if [ "$(cat "$root/$kind.failures" 2> /dev/null || echo 1)" != 0 ]; then
    failed=$((failed + 1))
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "$failed kinds failed"
  exit 1
fi
