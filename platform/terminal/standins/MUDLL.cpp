// Stand-in for the WLAN radio driver library ("MUDLL.dll"): the adapter, its
// association and signal quality from the simulator.
#include "StandIn.h"
#include "platform/terminal/RadioApi.h"
#include "platform/terminal/TerminalProfile.h"

#include <cstring>

namespace {
constexpr uint32_t kFailed = 1;
}

// No initialisation is needed because every request below reads the profile and the simulator when
// it is made.
STANDIN_EXPORT void S24DriverInit() {}

STANDIN_EXPORT uint32_t S24DriverExtension(const uint8_t* adapter, uint32_t command, uintptr_t, uintptr_t,
    uint32_t requestKind, uintptr_t, uintptr_t, void* output, uint32_t outputSize, uint32_t* returnedSize,
    uint32_t* status)
{
    // Sets status to 1 when a status pointer was given and returns 1 as well, so callers see the
    // failure either way.
    auto fail = [&] {
        if (status)
            *status = kFailed;
        return kFailed;
    };
    Platform::TerminalProfile profile = Platform::TerminalProfile::Load();
    auto simulator = StandIn::Simulator();
    // Every request needs the profile's WLAN adapter, the simulator, an output buffer and a status
    // pointer.
    if (!profile.WlanPresent || !simulator || !output || !status)
        return fail();
    // Queries about an adapter must name this one.
    if (command != 10 && (!adapter || std::memcmp(adapter, profile.WlanMac.data(), 6) != 0))
        return fail();
    uint32_t written = 0;
    // Command 10 with kind 2 returns the adapter's 6-byte address and needs no adapter argument.
    if (command == 10 && requestKind == 2 && outputSize >= 6) {
        std::memcpy(output, profile.WlanMac.data(), 6);
        written = 6;
    } else if (command == 20 && requestKind == 1 && outputSize >= 2) {
        // Association is reported as bit 0x80 of a 16-bit word, and as 0 when not associated.
        uint16_t word = simulator->IsWlanAssociated() ? 0x80 : 0;
        std::memcpy(output, &word, 2);
        written = 2;
    } else if (command == 67 && requestKind == 1 && outputSize >= 8) {
        // The quality is placed in the fourth 16-bit word, and the first three words are zero.
        uint16_t words[4] = { 0, 0, 0, static_cast<uint16_t>(simulator->GetWlanQuality()) };
        std::memcpy(output, words, 8);
        written = 8;
    } else {
        // Any other combination fails, including a known command with too small a buffer. For
        // example, command 20 with an output size of 1.
        return fail();
    }
    // The returned size is optional, while status is always written on success.
    if (returnedSize)
        *returnedSize = written;
    *status = 0;
    return 0;
}
