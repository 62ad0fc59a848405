// `veksim modem`: how the modem stand-in on a port answers.
#pragma once

#include <vector>

namespace Platform {

// args[0] is "modem". Exit status as veksim's: 0, 1 failed, 2 usage.
int RunVeksimModemCommand(const std::vector<const char*>& args);

extern const char kVeksimModemUsage[];

} // namespace Platform
