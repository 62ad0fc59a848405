# Shared by the shell tests that drive a real runtime through veksim: a
# terminal root of their own, the runtime started headless on the manual
# clock with a controller port of its own, and the clean-up.
# Sourced with the program folder in $bin.
set -euo pipefail
root="$(mktemp -d)"
vek_pid=""
cleanup() {
  if [ -n "$vek_pid" ]; then kill -9 "$vek_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$root/Program Files/VEK/System"
# Off AC power, so that a key wait does not see the power key at once.
printf '[Power]\nAcOnline=0\n' > "$root/terminal.ini"

# write_script LINE...: the application's system.sys, one statement per argument.
write_script() {
  printf '%s\r\n' "$@" > "$root/Program Files/VEK/System/system.sys"
}

# The system's Python (a version manager's shim first on the PATH costs
# seconds at each start).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

start_vek() {
  local port
  port="$("$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  VEK_CONTROLLER_PORT="$port" "$bin/vek" --root "$root" --presenter headless --manual-clock &
  vek_pid=$!
}

# expect_exit STATUS: the runtime ends with that status.
expect_exit() {
  local status=0
  wait "$vek_pid" || status=$?
  vek_pid=""
  [ "$status" -eq "$1" ] || fail "vek exited with $status, not $1"
}

sim() { "$bin/veksim" --root "$root" "$@"; }
ctl() { "$bin/vekctl" --root "$root" "$@"; }
# The data file a script wrote (Projects/Default), as text with plain line ends.
data_file() { tr -d '\r' < "$(find "$root" -iname "$1.dat" | head -1)"; }

# control COMMAND: one command on the runtime's control channel, as vekctl
# sends it (the channel's port is in the run folder); fails unless the reply
# is "OK". Spoken to directly: the clock moves in many small steps below,
# and a tool started for each one costs more than the step under the
# sanitizers.
control() {
  local port reply
  port="$(tr -dc '0-9' < "$root/.vekrun/vek.control" 2>/dev/null)" || return 1
  [ -n "$port" ] || return 1
  exec 9<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf '%s\n' "$1" >&9
  reply="$(head -c 65536 <&9)"
  exec 9<&-
  [ "${reply%%$'\n'*}" = "OK" ]
}

# advance_until PATTERN: moves the terminal's clock on in steps of 100 ms
# until `veksim status` shows PATTERN (a beep's tones and the pauses between
# them run on that clock); fails after 100 steps.
advance_until() {
  local step
  for step in $(seq 1 100); do
    sim status | grep -q "$1" && return 0
    control "advance 100" || return 1
  done
  return 1
}
# settle_beeps: lets the beep playing now end (20 steps of 100 ms), so that
# the runtime's shutdown does not wait for it.
settle_beeps() {
  local step
  for step in $(seq 1 20); do control "advance 100" || fail "the clock did not move"; done
}

# expect_data NAME EXPECTED: the data file NAME the script wrote holds
# exactly EXPECTED (lines with plain line ends).
expect_data() {
  local actual
  actual="$(data_file "$1")"
  [ "$actual" = "$2" ] || fail "the script saw:
$actual
and not:
$2"
}
