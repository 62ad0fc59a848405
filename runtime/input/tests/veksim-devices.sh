#!/usr/bin/env bash
# The script loads the Bluetooth and GPRS libraries (ZCE) while the
# simulated radio and modem are off and fails; a tester switches them on with
# veksim and the script's second attempt loads both, reads their versions
# (ZVR) and sets and reads back the default Bluetooth device, which the
# simulated radio then shows. A bar-code field marked "scanner inverse"
# starts the scanner's read beam as it takes the focus.
# usage: veksim-devices.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|KY|||||;|0|0' \
  'ZCE|BT|VekBT.dll' 'FWR|KY|F|&99' \
  'ZCE|BT|G|A3' 'FWR|KY|F|&99' \
  'ZCE|GPRS|VekGPRS.dll' 'FWR|KY|F|&99' \
  'ZVR|BT|A1|GPRS|A2' 'FWR|KY|F|&A1;&A2' \
  'BKP|EN|k1|5000|k1' 'BLB|k1' \
  'ZCE|BT|VekBT.dll' 'FWR|KY|F|&99' \
  'ZCE|GPRS|VekGPRS.dll' 'FWR|KY|F|&99' \
  'ZVR|BT|A1|GPRS|A2' 'FWR|KY|F|&A1;&A2' \
  'ZCE|BT|S|00a0f8123457' 'FWR|KY|F|&99' \
  'ZCE|BT|G|A3' 'FWR|KY|F|&99;&A3' \
  'ZCE|BT|S|no address' 'FWR|KY|F|&99' \
  'ZCE|BT|X' 'FWR|KY|F|&99' \
  'ZCE|SCAN|VekScanSBL.dll' 'DBI|5|1|1|15|3|||A4||3|a|0|0||2|||||Y' 'FWR|KY|F|&A4;&98' \
  'BKP|EN|k2|EN|k2' 'BLB|k2' 'FCL|KY'
sim --create bluetooth off || fail "the radio did not switch off"
sim gprs off || fail "the modem did not switch off"
start_vek
sim wait-input --timeout 60 || fail "no key wait after the first loads"
sim bluetooth on || fail "the radio did not switch on"
sim gprs on || fail "the modem did not switch on"
sim key EN || fail "Enter was not taken"
sim wait-input --timeout 60 || fail "the scanner field does not wait"
sim status | grep -q 'trigger pressed presses 1$' || { sim status >&2; fail "the field's focus did not start the read beam"; }
sim scan EAN13 4006381333931 || fail "the label was refused"
sim wait-input --timeout 60 || fail "the scan did not end the field"
advance_until 'last 3000 Hz' || { sim status >&2; fail "the good read did not beep"; }
settle_beeps
sim key EN || fail "Enter was not taken"
expect_exit 0

expected='1
1
1
n/a;n/a
0
0
1.00 simulated Bluetooth;1.00 simulated GPRS
0
0;00:A0:F8:12:34:57
1
0
4006381333931;E13'
expect_data KY "$expected"
sim status | grep -q 'bluetooth radio on link down peer none default 00:A0:F8:12:34:57' ||
  fail "the radio does not keep the default device: $(sim status | grep bluetooth)"
echo ok
