// `veksim irda`: the infrared devices in range of the simulated terminal
// (platform/terminal/IrDAStack.h, docs/SIMULATOR.md).
#pragma once

#include <vector>

namespace Simulator {

extern const char kIrDAUsage[];

// args[0] is "irda". Exit status as veksim's: 0 done, 1 failed, 2 usage.
int IrDACommand(const std::vector<const char*>& args);

} // namespace Simulator
