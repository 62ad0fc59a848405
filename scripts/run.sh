#!/usr/bin/env bash
# Sets up, builds the system's programs (the optimised build, in the folder
# and configuration the tests' optimised stage uses: scripts/configure.sh)
# and runs the demo application of examples/demo on a copy of its terminal
# root (build/demo-root): in the SDL window where a display exists, headless
# otherwise. Arguments go to vek (e.g. --presenter headless).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh
. scripts/configure.sh

build="${VEK_BUILD_DIR:-build/rel}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
vek_configure rel "$build"
cmake --build "$build" --parallel "$(nproc)" --target programs

root="$top/build/demo-root"
rm -rf "$root"
mkdir -p "$root"
cp -r examples/demo/. "$root"
status=0
"$build/bin/vek" --root "$root" "$@" || status=$?
echo "vek ended with status $status on the terminal root $root"
echo "  data file written by the demo: $root/Program Files/VEK/Projects/Default/DM.dat"
echo "  log: $root/My Documents/Vek.log/, messages shown: $root/Program Files/VEK/log/"
echo "  screenshots of a headless run: $build/bin/vekctl --root $root screenshot FILE (docs/HEADLESS.md)"
exit $status
