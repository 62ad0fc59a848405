// Where the agent reaches a host and on which local device it listens for
// it, from the host's address and the ports: a host with an address "IP" or
// "IP:port" is reached at IP:(port + offset), a host without one at the port
// (base port + offset) of the device's broadcast peer; the local device is
// named after the port the terminal listens on, (owner group + port). The
// offset is the host's group id when it is not 0, else the owner's group.
// A port text that does not read as a number other than 0 gives the base
// port.
#pragma once

#include "core/InfosHost.h"

#include <cstdint>
#include <string>

namespace VekAgent {

struct HostAddresses {
    static constexpr size_t kLocalNameChars = 32;

    std::wstring Remote; // "IP:port", or a port alone
    std::wstring LocalName; // the local device's name: a port in decimal

    [[nodiscard]] static HostAddresses For(const InfosHost& host, int32_t basePort, int32_t ownerGroup);
};

} // namespace VekAgent
