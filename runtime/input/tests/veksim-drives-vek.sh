#!/usr/bin/env bash
# veksim drives a real runtime, headless, as a tester would: it waits while
# the runtime starts, until the script waits in a message box (an error box
# of the runtime's own makes wait-input fail and say so), and a key named as
# scripts name keys closes the box; the script goes on and ends.
# usage: veksim-drives-vek.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

# Two script errors in a row: each waits in its box (the clock stands still),
# then the script writes a data file and ends.
write_script 'VMV||first' 'VMV||second' 'FDF|OK|||||;|0|0' 'FWR|OK|F|done' 'FCL|OK'

# Nothing runs yet: wait-input gives up after its time-out, a key has no taker.
if sim wait-input --timeout 0.2 2>/dev/null; then fail "wait-input without a runtime"; fi
if sim key EN 2>/dev/null; then fail "a key without a runtime"; fi

# wait_error_box TOKEN: wait-input fails on the script error's box, naming it.
wait_error_box() {
  local said
  if said="$(sim wait-input --timeout 60 2>&1)"; then fail "wait-input took an error box for input"; fi
  grep -q "error box \"VEK syntax error\".*<$1>" <<<"$said" || fail "wait-input did not name the error box: $said"
}

start_vek
wait_error_box first
ctl dump | grep -q '<first>' || fail "the first box is not shown"
if sim key QQ 2>/dev/null; then fail "an unknown key name was taken"; fi
sim key EN || fail "Enter was not taken"
wait_error_box second
dump="$(ctl dump)"
grep -q '<second>' <<<"$dump" || fail "the second box is not shown: $dump"
if grep -q '<first>' <<<"$dump"; then fail "the first box is still there"; fi
sim key EN || fail "Enter was not taken by the second box"
expect_exit 0
[ "$(data_file OK)" = "done" ] || fail "the script did not go on to its end"
echo ok
