#!/usr/bin/env bash
# Keys of the main window driven through veksim: the toolbar key (F5, which
# the script maps to it) cycles the status bar's third cell from the date
# and time to the position and back, while a key wait that does not list it
# goes on waiting; the key map of the script applies to a character the
# keyboard types directly (é, which has no key of the tables); a wake-up of
# the terminal reaches the main window.
# usage: veksim-main-keys.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|MK|||||;|0|0' \
  'DSF|Keys|1|1||||F|1' 'PKM|P|R|F5|MT' \
  'BKP|EN|k1' 'BLB|k1' 'FWR|MK|F|&97;&98' \
  $'PKM|P|R|A\xe9|AE' \
  'DBI|3|1|1|15|3|||A1||1' 'FWR|MK|F|&A1' \
  'FCL|MK'
start_vek

sim wait-input --timeout 60 || { ctl dump >&2; fail "no key wait"; }
ctl dump | grep -q 'cell 2 kind=5 ' || { ctl dump >&2; fail "the status bar does not show its third cell"; }
sim key F5 || fail "the toolbar key was not taken"
sim wait-input --timeout 60 || { ctl dump >&2; fail "the key wait ended"; }
ctl dump | grep -q 'cell 2 kind=12 ' || { ctl dump >&2; fail "the toolbar key did not cycle the status bar"; }
# Back to the date and time before the script runs on: the position is read
# only while the script waits.
sim key F5 || fail "the toolbar key was not taken again"
sim wait-input --timeout 60 || { ctl dump >&2; fail "the key wait ended"; }
ctl dump | grep -q 'cell 2 kind=5 ' || { ctl dump >&2; fail "the toolbar key did not cycle back"; }

ctl dump | grep -q 'wake-ups=' && fail "a wake-up before the terminal woke"
sim wake || fail "wake failed"
for step in $(seq 1 200); do
  ctl dump | grep -q 'wake-ups=1' && break
  sleep 0.05
done
ctl dump | grep -q 'wake-ups=1' || { ctl dump >&2; fail "the wake-up did not reach the main window"; }

sim key EN || fail "Enter was not taken"
sim wait-input --timeout 60 || { ctl dump >&2; fail "the field does not wait"; }
sim type xéy || fail "typing failed"
sim key EN || fail "Enter was not taken by the field"
expect_exit 0

expected='KB;EN
xEy'
expect_data MK "$expected"
echo ok
