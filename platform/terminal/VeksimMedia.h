// veksim's voice and camera commands: "say WORDS...", "voice", "camera FILE",
// "camera".
#pragma once

#include <vector>

extern const char kVeksimMediaUsage[];

// Whether the command is one of these.
bool IsMediaCommand(const char* command);
// Exit status as veksim's: 0 done, 1 failed, 2 usage.
int MediaCommand(const std::vector<const char*>& args);
