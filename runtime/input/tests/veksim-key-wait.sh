#!/usr/bin/env bash
# A key wait of the script (BKP) with hot keys and a time-out, driven
# through veksim: each round waits for one key or the time-out and writes
# what variables 97 and 98 said into a data file.
# usage: veksim-key-wait.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/vektest-lib.sh"

rounds=8
lines=('FDF|KY|||||;|0|0')
for n in $(seq 1 $rounds); do
  lines+=("BKP|F1|k$n|AQ|k$n|X3|k$n|S3|k$n|^A|k$n|EN|k$n|**|a$n|5000|k$n"
    "BLB|k$n" "FWR|KY|F|&97;&98" "BSK|n$n"
    "BLB|a$n" "FWR|KY|F|any;&98"
    "BLB|n$n")
done
lines+=('FCL|KY')
write_script "${lines[@]}"
start_vek

round() { # round COMMAND...: one input for the waiting script
  sim wait-input --timeout 60 || { ctl dump >&2; data_file KY >&2; fail "the script does not wait for a key before: $*"; }
  "$@" || fail "$* failed"
}
round sim key F1
round sim key q           # lower case matches AQ; 98 keeps the key as it came
round sim key X3          # an application key
round sim key S3          # shift + F3
round sim key ^A          # control + A
round sim key Z           # not listed: the any-key entry
round ctl advance 5000    # the time-out
round sim type Q          # typed, upper case
expect_exit 0

expected='KB;F1
KB;Aq
KB;X3
KB;S3
KB;^A
any;AZ
TO;?
KB;AQ'
expect_data KY "$expected"
echo ok
