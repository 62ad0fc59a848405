// The scan service's raw channel and connection check, shared by the two
// users of the channel: the link device TOrvaneRaw (comms/TOrvane.h) and the
// script's device CVekAuxADCRaw. Each holds its own session of the service
// ("adcsvcapi.dll", bound by name; a missing function answers -5).
//
// The channel carries raw bytes once it is set up for them: the host
// attributes "RAW" hold 0, the baud code, 5, 10 in their first four bytes
// and attribute 383 is 18. The service answers -10 to a raw call while it
// is not; the callers set the channel up again then and try once more.
//
// Whichever thread holds the session.
#pragma once

#include "platform/Library.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace AdcRawChannel {

inline constexpr uint8_t kRawMode = 18;      // attribute 383 while the channel carries raw bytes
inline constexpr uint8_t kDefaultBaudCode = 10; // 115200

// The service's code of a baud rate (600 ... 115200); none for a rate it
// has no code for.
[[nodiscard]] std::optional<uint8_t> BaudCodeOf(std::string_view baud);

// Sets the channel up for raw bytes at the baud code; savedMode receives
// attribute 383 as found. True when the last call of the set-up succeeded.
bool Configure(const Platform::Library& service, uint32_t session, uint8_t baudCode, uint8_t& savedMode);
// Gives attribute 383 its former value back when the set-up changed it.
void RestoreMode(const Platform::Library& service, uint32_t session, uint8_t& savedMode);

// Sends a block on the channel: the service's result.
[[nodiscard]] int32_t Write(const Platform::Library& service, uint32_t session, const uint8_t* data, uint32_t length);
// One record from the channel into buffer (at most room bytes), waiting up
// to timeoutMs of real time: the service's result (-12: nothing came);
// received holds the bytes delivered.
[[nodiscard]] int32_t Read(const Platform::Library& service, uint32_t session, uint8_t* buffer, uint32_t room,
    int32_t timeoutMs, uint32_t& received);

// Whether the service reaches a host side now: a cradle (status 0, 1) or a
// Bluetooth scanner base that is up (2 to 5, its own status 0).
[[nodiscard]] bool IsConnected(const Platform::Library& service, uint32_t session);

} // namespace AdcRawChannel
