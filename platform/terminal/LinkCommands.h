// The simulated terminal's link commands of `veksim` (docs/SIMULATOR.md):
// the far ends of the Bluetooth virtual COM port, the scan service's raw
// channel and the infrared port.
#pragma once

#include <vector>

namespace Simulator {

// The usage lines of the commands.
extern const char kLinkUsage[];

// "link NAME [HOST:PORT|none]" (args[0] is "link"): exit status 0 done, 1
// failed, 2 usage error.
int LinkCommand(const std::vector<const char*>& args);

} // namespace Simulator
