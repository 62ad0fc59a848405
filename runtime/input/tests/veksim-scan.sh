#!/usr/bin/env bash
# The script loads the scanner library (ZCE) and reads the component
# versions (ZVR); a scan injected with veksim while a key wait lists the scan
# key moves the script on; unloading the scanner leaves "n/a".
# usage: veksim-scan.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|KY|||||;|0|0' \
  'ZCE|SCAN|Nothere.dll' 'FWR|KY|F|&99' \
  'ZVR|SCAN|A1|FOO|A3' 'FWR|KY|F|&A1;&A3' \
  'ZCE|SCAN|\Windows\VekScanSBL.dll' 'FWR|KY|F|&99' \
  'ZVR|SCAN|A1' 'FWR|KY|F|&A1' \
  'BKP|_S|k1|EN|k1|5000|k1' 'BLB|k1' 'FWR|KY|F|&97;&98' \
  'BKP|_S|k2|EN|k2|5000|k2' 'BLB|k2' 'FWR|KY|F|&97;&98' \
  'ZCE|SCAN|' 'FWR|KY|F|&99' 'ZVR|SCAN|A1' 'FWR|KY|F|&A1' \
  'FCL|KY'
start_vek
sim wait-input --timeout 60 || fail "no key wait for the scan"
sim scan EAN13 4006381333931 || fail "the label was refused"
sim wait-input --timeout 60 || fail "no second key wait"
sim key EN || fail "Enter was not taken"
expect_exit 0

expected='1
n/a;n/a
0
3.30.05-005 w5 SBLADC
KB;_S
KB;EN
0
n/a'
expect_data KY "$expected"
echo ok
