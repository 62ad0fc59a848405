// One configured host: its address pair, the protocol and interface it is
// reached through, and its address ("IP" or "IP:port"). Owned by the core's
// host records; absent texts are empty. Host names compare ignoring case.
#pragma once

#include <cstdint>
#include <string>

struct InfosHost {
    std::wstring Name;
    int32_t DeviceId = 0;
    int32_t GroupId = 0;
    std::wstring ProtocolName;
    std::wstring InterfaceName;
    std::wstring Address;
};
