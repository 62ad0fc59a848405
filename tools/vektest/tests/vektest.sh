#!/usr/bin/env bash
# vektest's own test: its exit statuses, that it tells a script error from a
# field that waits, the screenshot comparison, the data file and the exit
# status it collects.
# usage: vektest.sh PROGRAM_FOLDER
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
export VEK_ROOT="$work/root"
vektest() { "$bin/vektest" "$@"; }
cleanup() {
  vektest stop --timeout 10 >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
status_of() { local s=0; "$@" >"$work/out" 2>"$work/err" || s=$?; echo "$s"; }

[ "$(status_of vektest --help)" = 0 ] || fail "--help does not exit 0"
grep -q "wait-input" "$work/out" || fail "--help does not list the commands"
[ "$(status_of vektest frobnicate)" = 2 ] || fail "an unknown command does not exit 2"
[ "$(status_of vektest start --app "$work")" = 1 ] || fail "a folder without Program Files was taken as an application"

app="$work/app/Program Files/VEK/System"
mkdir -p "$app"
printf '%s\r\n' 'MOP|99|+|1|2' 'DSF|Probe|1|1' 'DBI|2|1|1|10|3|||A1' 'FWR|PR|F|got &A1' 'FCL|PR' > "$app/system.sys"
vektest start --app "$work/app"
[ "$(status_of vektest wait-input)" = 1 ] || fail "wait-input took the error box for a field"
grep -q "Invalid parameter #1" "$work/err" || fail "wait-input does not show the script error"
[ "$(status_of vektest errors)" = 1 ] || fail "errors does not report the script error"
grep -q "MOP" "$work/out" || fail "errors does not name the statement"
vektest advance 15000 # the error box closes on its own
vektest wait-input || fail "the field does not wait"
vektest wait-text 'text="Probe"'
vektest screenshot "$work/a.png"
vektest type x12
vektest wait-text 'text="x12"'
vektest screenshot "$work/b.png"
vektest compare "$work/a.png" "$work/a.png" || fail "a screenshot differs from itself"
[ "$(status_of vektest compare "$work/a.png" "$work/b.png")" = 1 ] || fail "two screens compare equal"
grep -q "pixels differ" "$work/err" || fail "compare does not say how many pixels differ"
vektest key EN
[ "$(vektest wait-exit --advance)" = 0 ] || fail "the exit status is not 0"
[ "$(vektest stop)" = 0 ] || fail "stop after the end does not give the exit status"
[ "$(vektest data PR)" = "got x12" ] || fail "data does not show the record"
echo ok
