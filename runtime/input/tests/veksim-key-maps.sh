#!/usr/bin/env bash
# Key maps and the variables an input field fixes, driven through veksim: the
# script maps F1 to F2 (PKM), so a key wait listing both takes F1 as F2; a
# bar-code field that would hand scans on while reading them is refused (99
# "1") and builds nothing; a field that keeps characters 3 and 4 of what was
# typed stores them, with the typed text in 91, the length in 92 and "?" in 97.
# usage: veksim-key-maps.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

write_script 'FDF|KM|||||;|0|0' \
  'PKM|P|R|F1|F2' \
  'BKP|F2|k1|F1|k2|5000|k3' 'BLB|k1' 'FWR|KM|F|F2;&98' 'BSK|n1' \
  'BLB|k2' 'FWR|KM|F|F1;&98' 'BSK|n1' 'BLB|k3' 'FWR|KM|F|time-out' 'BLB|n1' \
  'DBI|3|1|1|15|3|||A1||3|a|0|0||2||Y' 'FWR|KM|F|&99' \
  'DBI|3|1|1|15|3|||A2||1|a|0|0||2||||||||3|2' 'FWR|KM|F|&A2;&91;&92;&97' \
  'FCL|KM'
start_vek
sim wait-input --timeout 60 || fail "no key wait"
sim key F1 || fail "F1 was not taken"
sim wait-input --timeout 60 || fail "the field does not wait"
ctl dump | grep -c 'class="Edit"' | grep -qx 1 || { ctl dump >&2; fail "the refused field was built"; }
sim type ABCDEF || fail "typing failed"
sim key EN || fail "Enter was not taken"
expect_exit 0

expected='F2;F2
1
CD;ABCDEF;000002;?'
expect_data KM "$expected"
echo ok
