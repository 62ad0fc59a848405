#!/usr/bin/env bash
# Putting the terminal on AC power (veksim ac on) sends the power key "PW"
# once, at the main window's next cradle check: a key wait for it goes on.
# usage: veksim-cradle.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|KY|||||;|0|0' \
  'BKP|PW|k1|9000|k1' 'BLB|k1' 'FWR|KY|F|&97;&98' \
  'BKP|EN|k2|9000|k2' 'BLB|k2' 'FWR|KY|F|&97;&98' \
  'FCL|KY'
start_vek
sim wait-input --timeout 60 || fail "no key wait"
sim ac on
ctl advance 1000 >/dev/null || fail "the clock did not move"
sim wait-input --timeout 60 || fail "no second key wait"
# Staying on AC power sends the power key no more: only the time-out ends
# the wait (a wait that lists "PW" would take it at once on AC power).
ctl advance 3000 >/dev/null
sim wait-input --timeout 60 || fail "the second wait ended early"
ctl advance 9000 >/dev/null
expect_exit 0
expected='KB;PW
TO;?'
expect_data KY "$expected"
echo ok
