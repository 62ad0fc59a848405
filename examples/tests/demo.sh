#!/usr/bin/env bash
# The demo application run headless on a copy of its terminal root and driven
# through vektest as a person would: the form and its question answered, then
# the goods-in form takes a scanned article and a typed quantity, books them
# into the data file GI and shows them, and the demo ends.
# usage: demo.sh PROGRAM_FOLDER [DEMO_ROOT]   (DEMO_ROOT: examples/demo, or an installed copy)
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
app="${2:-$here/../demo}"
root="$(mktemp -d)"
export VEK_ROOT="$root"
vektest() { "$bin/vektest" "$@"; }
cleanup() {
  vektest stop --timeout 10 >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; vektest errors >&2 || true; exit 1; }

# advance_until PATTERN: moves the terminal's clock on 100 ms at a time until
# the terminal's status shows PATTERN (a beep's tones and the pauses between
# them run on that clock); fails after 100 steps.
advance_until() {
  local step
  for step in $(seq 1 100); do
    vektest status | grep -q "$1" && return 0
    vektest advance 100 >/dev/null || return 1
  done
  return 1
}

vektest start --app "$app"
vektest wait-timer || fail "the demo's form does not wait before its question"
vektest wait-text 'wait-timer=3000' || fail "the form's wait is not three seconds"
vektest advance 3000
vektest wait-input || fail "the question does not wait"
vektest wait-text 'Did you like the demo?' || fail "no question"
vektest key EN
vektest wait-text 'text="You answered: Yes"' || fail "the answer is not shown"
vektest wait-timer || fail "the answer is not shown for a while"
vektest advance 3000

vektest wait-input || fail "the article field does not wait"
vektest wait-text 'text="Scan or type an article"' || fail "the goods-in form is not shown"
vektest type 123
vektest key EN
vektest wait-input || fail "the article field did not stay after a short entry"
advance_until 'last 440 Hz' || { vektest status >&2; fail "the short article did not beep"; }
vektest key BS BS BS
vektest scan EAN13 4006381333931
vektest wait-input || fail "the scan did not end the article field"
advance_until 'last 3000 Hz' || { vektest status >&2; fail "the good read did not beep"; }
vektest dump | grep 'class="Edit"' | grep -q 'text="4006381333931"' || fail "the article is not shown"
vektest type 12
vektest key EN
vektest wait-text 'text="Booked 12 x 4006381333931 (E13)"' || fail "the booking is not shown"
vektest wait-text 'wait-timer=30000' || fail "the booking is not shown for thirty seconds"
vektest advance 30000

status="$(vektest wait-exit --advance)"
[ "$status" = 0 ] || fail "vek ended with status $status"
[ "$(vektest data GI)" = '4006381333931;E13;12' ] || fail "the booking in GI is: $(vektest data GI)"
echo ok
