// Where the terminal lives on the host.
//
// The terminal root is one host folder standing for the terminal's whole file
// system ("\"). It comes from SetTerminalRoot, else the VEK_ROOT environment
// variable, else the current folder. The run folder inside it holds the
// shared state of named objects and the simulator of one terminal.
//
// The program folder is the host folder that holds libvekplat and, beside it,
// every program and library of the system loaded by name.
#pragma once

#include <cstdint>
#include <filesystem>

namespace Platform {

void SetTerminalRoot(const std::filesystem::path& hostFolder);
[[nodiscard]] std::filesystem::path GetTerminalRoot();
// Moves on every SetTerminalRoot: what depends on the root (a mapping of its
// run folder) is made again when it differs. Any thread, no lock.
[[nodiscard]] uint64_t GetTerminalRootGeneration();

// "<root>/.vekrun", created on first use.
[[nodiscard]] std::filesystem::path GetRunFolder();

// The folder of the loaded libvekplat (the system's program folder).
[[nodiscard]] std::filesystem::path GetProgramFolder();

} // namespace Platform
