// veksim's imager command: "imager take NAME", "imager status".
#pragma once

#include <vector>

// Exit status as veksim's: 0 done, 1 failed, 2 usage.
int ImagerCommand(const std::vector<const char*>& args);
