// The simulated terminal's WLAN adapter as its network drivers see it: the
// adapter's name, the kind of interface it shows in the interface table and
// the network name (SSID) it is associated with. Whether it is associated
// and its signal quality are the simulator control's (veksim wlan associated,
// veksim wlan quality); whether there is an adapter at all is the profile's
// ([Wlan] Present).
//
// Kept terminal-wide in the run folder ("wlan.state", replaced atomically),
// so the radio's driver in the agent and `veksim wlan` in a test see one
// adapter. A missing or unreadable file means the defaults. Nothing here
// touches the host's own network or radio.
//
// Thread-safe (every call reads or replaces the file whole).
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Interface types of the terminal's interface table.
inline constexpr uint32_t kInterfaceTypeEthernet = 6;
inline constexpr uint32_t kInterfaceTypeIeee80211 = 71;

struct WlanAdapterSettings {
    static constexpr size_t kMaxNameBytes = 63;
    static constexpr size_t kMaxSsidBytes = 32; // what the network-name request carries

    std::string Name = "WLAN1";
    // 71: listed as an 802.11 interface; 6: a plain Ethernet-like interface
    // (the drivers of older radios), found by its adapter name only.
    uint32_t InterfaceType = kInterfaceTypeIeee80211;
    std::string Ssid = "VEKNET";
};

// The adapter of the current terminal (defaults when none was set).
[[nodiscard]] WlanAdapterSettings LoadWlanAdapter();
// InvalidParameter (87) for an empty or too long name, a too long SSID or
// an interface type other than 6 and 71.
[[nodiscard]] Status SaveWlanAdapter(const WlanAdapterSettings& settings);

// `veksim wlan ssid|adapter|show ...`: args[0] is "wlan". Exit status as
// veksim's: 0, 1 failed, 2 usage (not a command of this file).
int RunVeksimWlanCommand(const std::vector<const char*>& args);
extern const char kVeksimWlanUsage[];

} // namespace Platform
