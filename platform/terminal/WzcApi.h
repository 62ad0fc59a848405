// The terminal's Wireless Zero Config service library ("wzcsapi.dll"): its
// records and exports as the WLAN interfaces call them. Buffers the library
// returns (the key table's keys, an entry's texts) come from malloc and are
// freed by the caller with free.
#pragma once

#include <cstdint>

extern "C" {

struct WzcInterfaceKey {
    wchar_t* Guid;        // the interface's name
    wchar_t* Description;
};

struct WzcInterfaceKeyTable {
    uint32_t Count;
    WzcInterfaceKey* Keys; // Count keys
};

struct WzcInterfaceEntry {
    wchar_t* Guid; // in: the interface to query or set
    wchar_t* Description;
    uint32_t MediaState; // 0 connected, 1 disconnected
    uint32_t Quality;    // 0..31
    uint32_t SsidLength; // bytes of Ssid used, at most 32
    uint8_t Ssid[32];
};

inline constexpr uint32_t kWzcFlagSsid = 0x2; // a set changes the network name (and associates)
inline constexpr uint32_t kErrorFunctionNotFound = 1626;

typedef uint32_t (*WzcEnumInterfacesFunction)(const wchar_t* server, WzcInterfaceKeyTable* table);
typedef uint32_t (*WzcQueryInterfaceFunction)(
    const wchar_t* server, uint32_t inFlags, WzcInterfaceEntry* entry, uint32_t* outFlags);
typedef uint32_t (*WzcSetInterfaceFunction)(
    const wchar_t* server, uint32_t inFlags, WzcInterfaceEntry* entry, uint32_t* outFlags);
}
