#!/usr/bin/env bash
# Sets up, builds the whole system (Release) and runs its main job.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VEK_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

if [ -x "$build/bin/vek" ]; then
  exec "$build/bin/vek" "$@"
fi
echo "Built the system into $build/bin: the platform layer, the runtime's libraries, the agent"
echo "(vekagent), the device libraries, the simulated terminal (veksim) and vekterm."
echo "The runtime program (vek) is not built yet, so there is no application to start."
