#!/usr/bin/env bash
# The other input fields of a form edited with keys through veksim: an
# amount (integer and decimal parts), a date and a time stepped with the
# arrow keys, a blocking spin input stepped up to its maximum; then a
# keyboard field that an RFID tag fills and ends. Each value reaches the
# script's variables.
# usage: veksim-form-inputs.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|FI|||||;|0|0' \
  'ZCE|RFID|VekRFID.dll' \
  'DCI|3|1|1|0|3|||A1|5|2|12.5' 'FWR|FI|F|&A1;&92;&97' \
  'DDI|4|1|1|0|3|||A2|20261213' 'FWR|FI|F|&A2' \
  'DTI|5|1|1|0|3|||A3|20261213083000' 'FWR|FI|F|&A3' \
  'DSI|6|1|1|0|3||_B|A4|0|10|4|2' 'FWR|FI|F|&A4' \
  'DBI|7|1|1|15|3|||A5||1' 'FWR|FI|F|&A5;&90;&98;&92' \
  'BKP|EN|k1|EN|k1' 'BLB|k1' 'FCL|FI'
start_vek

step() { # step COMMAND...: one input for the field that waits
  sim wait-input --timeout 60 || { ctl dump >&2; fail "no field waits before: $*"; }
  "$@" || fail "$* failed"
}
step sim type 7           # replaces the selected integer part
step sim type ,25         # on to the decimals, replacing them
step sim key EN
step sim key UP           # the date's first field, the day, one up
step sim key EN
step sim key DW           # the hour one down
step sim key EN
step sim key UP UP UP     # 2, 6, 10, and no further than the maximum
step sim key EN
step sim rfid TAG-0042
sim wait-input --timeout 60 || fail "the tag did not end the field"
advance_until 'last 3000 Hz' || { sim status >&2; fail "the tag did not beep"; }
settle_beeps
sim key EN || fail "Enter was not taken"
expect_exit 0

expect_data FI '7.25;00004;*
14/12/2026
07:30:00
10
TAG-0042;RFID;RFID;000008'
echo ok
