// The client side of a running runtime's control channel: one command line
// to the runtime of a terminal root, its whole reply back.
//
// The runtime writes its channel's loopback port into
// "<root>/.vekrun/vek.control" while it runs; a command is one line, the
// reply "OK" or "ERR <why>", a line feed, then the command's output, up to
// the close. `vekctl` and `veksim` are the two clients.
//
// Any thread; each call is one connection of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Platform {

inline constexpr char kRuntimeChannelPortFile[] = "vek.control";
inline constexpr size_t kMaxRuntimeChannelReplyBytes = 16u << 20;

// The reply; "ERR no runtime\n" when the port file is missing or nobody
// answers on its port.
[[nodiscard]] std::string SendRuntimeCommand(const std::filesystem::path& root, std::string_view command);

// True when a reply says "OK".
[[nodiscard]] bool IsRuntimeReplyOk(std::string_view reply);

} // namespace Platform
