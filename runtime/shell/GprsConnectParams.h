// The record the runtime hands the GPRS library to connect: the dial-up
// connection's settings as wide texts (an empty text leaves the choice to
// the network), then the library's own time-out.
#pragma once

#include <cstdint>

struct VekGprsConnectParams {
    const wchar_t* SimPin;
    const wchar_t* UserName;
    const wchar_t* Password;
    const wchar_t* FirstNameServer;
    const wchar_t* SecondNameServer;
    const wchar_t* PhoneNumber;
    const wchar_t* ConnectionType;
    const wchar_t* IpAddress;
    const wchar_t* PacketProtocol;
    const wchar_t* AccessPoint;
    uint32_t TimeoutMs;
};
