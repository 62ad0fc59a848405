#!/usr/bin/env bash
# The demo application run headless on a copy of its terminal root and driven
# through veksim as a person would: the form and its question answered, then
# the goods-in form takes a scanned article and a typed quantity, books them
# into the data file GI and shows them, and the demo ends.
# usage: demo.sh PROGRAM_FOLDER
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../runtime/input/tests/vektest-lib.sh"
cp -r "$here/../demo/." "$root"

# wait_dump PATTERN...: polls the window dump until it holds every pattern
# (the demo's timed waits start on its own thread); fails after 60 s.
wait_dump() {
  local round pattern dump
  for round in $(seq 1 600); do
    dump="$(ctl dump 2>/dev/null || true)"
    for pattern in "$@"; do
      grep -qF -- "$pattern" <<<"$dump" || continue 2
    done
    return 0
  done
  echo "$dump" >&2
  return 1
}

start_vek
wait_dump 'wait-timer=3000' || fail "the demo's form does not wait before its question"
ctl advance 3000 >/dev/null
sim wait-input --timeout 60 || fail "the question does not wait"
ctl dump | grep -q 'Did you like the demo?' || fail "no question"
sim key EN || fail "Enter was not taken"
wait_dump 'text="You answered: Yes"' 'wait-timer=3000' || fail "the answer is not shown"
ctl advance 3000 >/dev/null

sim wait-input --timeout 60 || fail "the article field does not wait"
ctl dump | grep -q 'text="Scan or type an article"' || fail "the goods-in form is not shown"
sim type 123 || fail "typing failed"
sim key EN || fail "Enter was not taken"
sim wait-input --timeout 60 || fail "the article field did not stay after a short entry"
advance_until 'last 440 Hz' || { sim status >&2; fail "the short article did not beep"; }
settle_beeps
sim key BS BS BS || fail "Backspace was not taken"
sim scan EAN13 4006381333931 || fail "the label was refused"
sim wait-input --timeout 60 || fail "the scan did not end the article field"
advance_until 'last 3000 Hz' || { sim status >&2; fail "the good read did not beep"; }
settle_beeps
ctl dump | grep 'class="Edit"' | grep -q 'text="4006381333931"' || fail "the article is not shown"
sim type 12 || fail "typing failed"
sim key EN || fail "Enter was not taken"
wait_dump 'text="Booked 12 x 4006381333931 (E13)"' 'wait-timer=30000' || fail "the booking is not shown"
ctl advance 30000 >/dev/null
expect_exit 0
expect_data GI '4006381333931;E13;12'
echo ok
