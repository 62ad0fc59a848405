#!/usr/bin/env bash
# Sets up, builds the whole system (Release) and runs the demo application
# of examples/demo on a copy of its terminal root (build/demo-root): in the
# SDL window where a display exists, headless otherwise. Arguments go to vek
# (e.g. --presenter headless).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VEK_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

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
