#!/usr/bin/env bash
# The soft input panel of a terminal that has one (terminal.ini [Display]
# SoftInputPanel=1), driven through veksim: shown while an input field near
# the bottom of the screen waits, the form's windows scroll up (47 pixels)
# so that the field stays above the panel; hidden again, they scroll back.
# The field still takes what is typed. A field built while the panel is up
# scrolls the form itself, and scrolls it back when its input begins.
# usage: veksim-soft-input.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

printf '[Display]\nSoftInputPanel=1\n' >> "$root/terminal.ini"
write_script 'FDF|SP|||||;|0|0' \
  'DSF|Panel|1|1' 'DBI|18|1|1|15|3|||A1||1' 'FWR|SP|F|&A1' \
  'BKP|EN|+1' 'DBI|18|1|1|15|3|||A2||1' 'FWR|SP|F|&A2' 'BKP|EN|+1' \
  'FCL|SP'
start_vek

# until_dump PATTERN: the dump shows PATTERN within a few seconds (the
# panel's change reaches the window through its message queue).
until_dump() {
  local step
  for step in $(seq 1 200); do
    ctl dump | grep -q -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

sim wait-input --timeout 60 || { ctl dump >&2; fail "the field does not wait"; }
ctl dump | grep -q 'scroll=' && fail "scrolled before the panel came up"
sim status | grep -q 'soft input panel hidden' || fail "the panel is up at the start"
sim sip show || fail "the panel did not come up"
sim status | grep -q 'soft input panel shown' || fail "the simulator does not show the panel"
until_dump 'scroll=-47' || { ctl dump >&2; fail "the form did not scroll above the panel"; }
sim sip hide || fail "the panel did not go down"
until_dump 'full-screen=' && ! ctl dump | grep -q 'scroll=' || { ctl dump >&2; fail "the form did not scroll back"; }

sim type abc || fail "typing failed"
sim key EN || fail "Enter was not taken"

# The panel comes up while the script waits for a key (no field: nothing
# scrolls); the next field, on the same line, is built below the panel.
sim wait-input --timeout 60 || { ctl dump >&2; fail "no key wait"; }
sim sip show || fail "the panel did not come up again"
sim key EN || fail "Enter was not taken by the key wait"
sim wait-input --timeout 60 || { ctl dump >&2; fail "the second field does not wait"; }
ctl dump | grep -q 'scroll=-47' || { ctl dump >&2; fail "the field built below the panel did not scroll the form"; }
sim type def || fail "typing failed"
sim key EN || fail "Enter was not taken by the second field"
sim wait-input --timeout 60 || { ctl dump >&2; fail "no key wait after the second field"; }
sim status | grep -q 'soft input panel shown' || fail "the panel went down"
ctl dump | grep -q 'scroll=' && { ctl dump >&2; fail "the form did not scroll back when the input began"; }
sim key EN || fail "Enter was not taken by the last key wait"
expect_exit 0
expect_data SP 'abc
def'
echo ok
