#!/usr/bin/env bash
# A goods-in form driven through veksim: a static text and a bar-code field
# reading digits only (5 to 13 of them). Typed digits with Enter too early
# beep and the field stays; more digits and Enter take the value. The next
# field takes a scanned label at once: the label, its symbology name and AIM
# code and its length reach the variables, and the good read beeps.
# usage: veksim-goods-in.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|GI|||||;|0|0' \
  'ZCE|SCAN|\Windows\VekScanSBL.dll' \
  'DST|1|1|1|10|3|||Goods in|' \
  'DBI|3|1|1|15|3|||A1||3|N|5|13||2' \
  'FWR|GI|F|&A1;&90;&98;&92;&97' \
  'DBI|3|1|1|15|3|||A2||3|N|5|13||2' \
  'FWR|GI|F|&A2;&89;&90;&98;&92;&97' \
  'BKP|EN|k1|EN|k1' 'BLB|k1' 'FCL|GI'
start_vek

sim wait-input --timeout 60 || fail "the first field does not wait"
ctl dump | grep -q 'text="Goods in"' || fail "the form's text is not shown"
sim type 12a3 || fail "typing failed"
sim key EN || fail "Enter was not taken"
sim wait-input --timeout 60 || fail "the field did not stay after a short entry"
ctl dump | grep 'class="Edit"' | grep -q 'text="123"' || { ctl dump >&2; fail "the field does not hold the digits alone"; }
sim status | grep -q 'last 440 Hz' || { sim status >&2; fail "the short entry did not beep"; }
settle_beeps
sim type 45678 || fail "typing failed"
sim key EN || fail "Enter was not taken"
sim wait-input --timeout 60 || fail "the second field does not wait"
sim scan EAN13 4006381333931 || fail "the label was refused"
sim wait-input --timeout 60 || fail "the scan did not end the second field"
advance_until 'last 3000 Hz' || { sim status >&2; fail "the good read did not beep"; }
settle_beeps
sim key EN || fail "Enter was not taken"
expect_exit 0

expected='12345678;KB;KB;000008;?
4006381333931;E0;E13;E13;000013;?'
expect_data GI "$expected"
echo ok
