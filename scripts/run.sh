#!/usr/bin/env bash
# Sets up, builds the system's programs (the optimised build, in the folder
# and configuration the tests' optimised stage uses: scripts/configure.sh)
# and runs the demo application of examples/demo on a copy of its terminal
# root (build/demo-root): in the SDL window where a display exists; without
# one (and without arguments) headless, answering its own questions through
# veksim and vekctl, with screenshots in build/demo-shots. Arguments go to vek
# (e.g. --presenter headless: then drive it yourself, docs/HEADLESS.md).
#
# VEK_RUN_PROGRAMS=FOLDER runs the programs already built in FOLDER (a build's
# bin folder) without setting up or building anything; VEK_RUN_OUTPUT=FOLDER
# puts the demo's terminal root and screenshots there instead of build/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

if [ -n "${VEK_RUN_PROGRAMS:-}" ]; then
  bin="$(cd "$VEK_RUN_PROGRAMS" && pwd)"
else
  bash scripts/setup.sh
  . scripts/configure.sh
  build="${VEK_BUILD_DIR:-build/rel}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  vek_configure rel "$build"
  vek_build "$build" --parallel "$(nproc)" --target programs
  bin="$build/bin"
fi

output="${VEK_RUN_OUTPUT:-$top/build}"
mkdir -p "$output"
output="$(cd "$output" && pwd)"
root="$output/demo-root"
rm -rf "$root"
mkdir -p "$root"
cp -r examples/demo/. "$root"

# Without a display (and without arguments choosing otherwise) nobody could
# answer the demo's questions: it runs headless on the manual clock and
# answers them itself through veksim and vekctl, as a test of an application
# would, taking a screenshot of each screen.
display=""
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then display=yes; fi
if [ $# -eq 0 ] && [ -z "$display" ] && [ "${VEK_PRESENTER:-headless}" = headless ]; then
  shots="$output/demo-shots"
  rm -rf "$shots"
  mkdir -p "$shots"
  ctl() { "$bin/vekctl" --root "$root" "$@"; }
  sim() { "$bin/veksim" --root "$root" "$@"; }
  echo "No display: the demo runs headless on $root and answers its own questions"
  echo "through veksim and vekctl (the commands are shown as they are given; docs/HEADLESS.md):"
  echo "  ctl is $bin/vekctl --root $root"
  echo "  sim is $bin/veksim --root $root"
  "$bin/vek" --root "$root" --presenter headless --manual-clock --fail-on-error &
  vek_pid=$!
  step() { echo "  \$ $*"; "$@" >/dev/null || { echo "  failed: $*" >&2; return 1; }; }
  if ! {
    step ctl wait-timer &&                      # the first form waits three seconds
    step ctl screenshot "$shots/1-form.png" &&
    step ctl advance 3000 &&
    step sim wait-input &&                      # "Did you like the demo?"
    step ctl screenshot "$shots/2-question.png" &&
    step sim key EN &&
    step ctl wait-timer &&
    step ctl advance 3000 &&
    step sim wait-input &&                      # the goods-in form asks for an article
    step sim scan EAN13 4006381333931 &&
    step sim wait-input &&                      # and for its quantity
    step sim type 12 &&
    step sim key EN &&
    step ctl wait-timer &&                      # the booking is shown for thirty seconds
    step ctl screenshot "$shots/3-booked.png" &&
    step ctl advance 30000
  }; then
    kill "$vek_pid" 2>/dev/null || true
  fi
  # The demo ends by itself once its last screen's time is over; the clock
  # moves on a second at a time until then (at most ten minutes of the
  # terminal's time), so nothing left sounding or waiting holds the end.
  for _ in $(seq 1 600); do
    kill -0 "$vek_pid" 2>/dev/null || break
    ctl advance 1000 >/dev/null 2>&1 || true
    sleep 0.05
  done
  if kill -0 "$vek_pid" 2>/dev/null; then
    echo "  the demo did not end: stopping it" >&2
    kill "$vek_pid" 2>/dev/null || true
  fi
  status=0
  wait "$vek_pid" || status=$?
else
  status=0
  "$bin/vek" --root "$root" "$@" || status=$?
  shots=""
fi
echo "vek ended with status $status on the terminal root $root"
echo "  data files written by the demo: $root/Program Files/VEK/Projects/Default/ (DM.dat, GI.dat)"
echo "  log: $root/My Documents/Vek.log/, messages shown: $root/Program Files/VEK/log/"
if [ -n "$shots" ]; then
  echo "  screenshots: $shots/"
else
  echo "  screenshots of a headless run: $bin/vekctl --root $root screenshot FILE (docs/HEADLESS.md)"
fi
exit $status
