#!/usr/bin/env bash
# The sound volume reaches the terminal's sound device: the script sets the
# speaker volume through the hardware abstraction library (PGS), the
# simulated terminal keeps the device's wave output volume (veksim status),
# and the library reads it back as a percentage. A level past 100 is held
# at full volume rather than running into the other channel's word.
# usage: veksim-volume.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/../../input/tests/vektest-lib.sh"

write_script 'FDF|VO|||||;|0|0' \
  'PGS|G|SPEAKER_VOLUME|A1' 'PGS|S|SPEAKER_VOLUME|60' 'PGS|G|SPEAKER_VOLUME|A2|HEADPHONE_VOLUME|A3' \
  'BKP|EN|+1' \
  'PGS|S|HEADPHONE_VOLUME|130' 'PGS|G|SPEAKER_VOLUME|A4' \
  'BKP|EN|+1' \
  'FWR|VO|F|&A1;&A2;&A3;&A4' 'FCL|VO'
start_vek

sim wait-input --timeout 60 || { ctl dump >&2; fail "no key wait"; }
sim status | grep -q 'wave output volume 0x00009999' || { sim status >&2; fail "60 % did not reach the sound device"; }
sim key EN || fail "Enter was not taken"
sim wait-input --timeout 60 || { ctl dump >&2; fail "no second key wait"; }
sim status | grep -q 'wave output volume 0x0000FFFF' || { sim status >&2; fail "130 % was not held at full volume"; }
sim key EN || fail "Enter was not taken"
expect_exit 0
expect_data VO '000100;000060;000060;000100'
echo ok
