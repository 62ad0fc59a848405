#!/usr/bin/env bash
# The stock-count application's CI test, through vektest as an application's
# own CI would run it: a location typed, two articles (one scanned, one typed)
# with their quantities, F4 to end; the bookings in the data file SC, the
# running count on the screen, no script error and exit status 0.
# usage: stockcount.sh PROGRAM_FOLDER
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(mktemp -d)"
export VEK_ROOT="$root"
vektest() { "$bin/vektest" "$@"; }
cleanup() {
  vektest stop --timeout 10 >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; vektest errors >&2 || true; exit 1; }

vektest start --app "$here/../stockcount"
vektest wait-input || fail "the location field does not wait"
vektest wait-text 'text="Scan a location"' || fail "no location form"
vektest type loc-17
vektest key EN

vektest wait-input || fail "the article field does not wait"
vektest wait-text 'text="Location LOC-17"' || fail "the location is not shown in capitals"
vektest scan EAN13 4006381333931
vektest wait-input || fail "the quantity field does not wait"
vektest type 12
vektest key EN
vektest wait-text 'text="1 articles, 12 pieces"' || fail "no running count after the first article"
vektest wait-input || fail "the key wait does not wait"
vektest key EN

vektest wait-input || fail "the second article field does not wait"
vektest type 123
vektest key EN
vektest wait-input || fail "a short article was not refused"
vektest key BS BS BS
vektest type 12345
vektest key EN
vektest wait-input || fail "the second quantity field does not wait"
vektest type 3
vektest key EN
vektest wait-text 'text="2 articles, 15 pieces"' || fail "no running count after the second article"
vektest wait-input || fail "the key wait does not wait"
vektest key F4

vektest wait-text 'text="Count done"' || fail "the count does not end on F4"
status="$(vektest wait-exit --advance)"
[ "$status" = 0 ] || fail "vek ended with status $status"
if vektest errors >/dev/null; then :; else fail "the application showed script errors"; fi
expected='LOC-17;4006381333931;12
LOC-17;12345;3'
actual="$(vektest data SC)"
[ "$actual" = "$expected" ] || fail "the bookings are:
$actual"
echo ok
