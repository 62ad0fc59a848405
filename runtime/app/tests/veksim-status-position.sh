#!/usr/bin/env bash
# The status bar's position cell while the script runs: the toolbar key (F5,
# which the script maps to it) turns the bar's third cell to the
# interpreter's position during a key wait, then the script spins in a loop
# of statements of both ways (direct lines and instruction objects) while the
# bar repaints every 500 ms of the terminal's clock, showing where the loop
# stands. A folder the test makes ends the loop. Under ThreadSanitizer a read
# of the position that races with the interpreter thread fails the run (the
# runtime's exit status).
# usage: veksim-status-position.sh PROGRAM_FOLDER
bin="$1"
source "$(dirname "$0")/../../input/tests/vektest-lib.sh"

write_script 'FDF|SP|||||;|0|0' \
  'DSF|Position|1|1||||F|1' 'PKM|P|R|F5|MT' \
  'BKP|EN|spin' \
  'BLB|spin' 'VMV|A2|:==&A2+1' 'FDK|\Stop|+1|spin' \
  'FWR|SP|F|done' 'FCL|SP'
start_vek

sim wait-input --timeout 60 || { ctl dump >&2; fail "no key wait"; }
sim key F5 || fail "the toolbar key was not taken"
sim wait-input --timeout 60 || { ctl dump >&2; fail "the key wait ended"; }
ctl dump | grep -q "cell 2 kind=12 .*shows=\"'system.sys' @ 5 BKP\"" \
  || { ctl dump >&2; fail "the position cell does not show the key wait"; }

sim key EN || fail "Enter was not taken"
# The loop is lines 5 to 7: the cell shows its next line and the last
# statement's mnemonic as the interpreter last published them.
seen=0
for step in $(seq 1 200); do
  ctl advance 500 >/dev/null || fail "advance failed"
  if ctl dump | grep -Eq "cell 2 kind=12 .*shows=\"'system.sys' @ [5-7] (BLB|VMV|FDK)\""; then
    seen=$((seen + 1))
    [ "$seen" -ge 5 ] && break
  fi
done
[ "$seen" -ge 5 ] || { ctl dump >&2; fail "the position cell did not follow the running loop ($seen)"; }

mkdir "$root/Stop"
expect_exit 0
expect_data SP 'done'
echo ok
