#!/usr/bin/env bash
# The run command of the README as a CI without a display runs it: the demo
# headless, answering its own questions, ending by itself with status 0 and
# telling where its screenshots and data went. It runs the programs of this
# build (no set-up, no build) into a folder of its own.
# usage: run-demo.sh PROGRAM_FOLDER
set -euo pipefail
bin="$(cd "$1" && pwd)"
top="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- run.sh said:" >&2; cat "$out/said" >&2; exit 1; }

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u VEK_PRESENTER -u VEK_ROOT \
  VEK_RUN_PROGRAMS="$bin" VEK_RUN_OUTPUT="$out" \
  timeout 600 bash "$top/scripts/run.sh" </dev/null >"$out/said" 2>&1 || status=$?
[ "$status" = 0 ] || fail "run.sh ended with status $status"

grep -q "^No display: the demo runs headless" "$out/said" || fail "it does not say that it runs headless"
grep -qF "  sim is $bin/veksim --root $out/demo-root" "$out/said" || fail "it does not say what sim is"
grep -qF "  ctl is $bin/vekctl --root $out/demo-root" "$out/said" || fail "it does not say what ctl is"
grep -q '^  \$ sim key EN$' "$out/said" || fail "it does not show how it drives the demo"
grep -q "^vek ended with status 0 on the terminal root $out/demo-root$" "$out/said" || fail "no exit status"
grep -qF "  screenshots: $out/demo-shots/" "$out/said" || fail "it does not say where the screenshots went"
grep -qF "  data files written by the demo: $out/demo-root/Program Files/VEK/Projects/Default/" "$out/said" \
  || fail "it does not say where the data went"
for shot in 1-form 2-question 3-booked; do
  head -c 8 "$out/demo-shots/$shot.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' \
    || fail "no screenshot $shot.png"
done
grep -q '4006381333931;E13;12' "$out/demo-root/Program Files/VEK/Projects/Default/GI.dat" \
  || fail "the booking is not in GI.dat"
echo ok
