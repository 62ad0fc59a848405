// Facts of the terminal and its host that the runtime reads as values: the
// power supply, free storage and memory, the terminal's network address.
//
// Power comes from the terminal itself: its core system library
// ("coredll.dll", on Linux the simulated terminal's stand-in, bound by name
// on first use), so a simulated terminal decides it (its profile, and
// veksim's battery and ac commands). The others are host facts. Any thread;
// nothing is cached but the library binding.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

struct PowerStatus {
    bool AcOnline = true;
    uint8_t BatteryFlag = 255;    // 1 high, 2 low, 4 critical, 8 charging (combined), 128 none, 255 unknown
    uint8_t BatteryPercent = 255; // 0..100; 255 unknown
};

// The terminal's power status; nullopt when the core system library or its
// power function is missing or fails.
[[nodiscard]] std::optional<PowerStatus> GetPowerStatus();

// Bytes that an unprivileged writer may still use on the file system that
// holds hostPath.
[[nodiscard]] Result<uint64_t> GetFreeDiskBytes(const std::filesystem::path& hostPath);

// Physical memory not in use, in bytes; 0 when the host does not tell.
[[nodiscard]] uint64_t GetAvailableMemoryBytes();

// The terminal's first IPv4 address by its host name, dotted; empty when it
// has none (a terminal without a network).
[[nodiscard]] std::string GetTerminalIpv4Address();

} // namespace Platform
