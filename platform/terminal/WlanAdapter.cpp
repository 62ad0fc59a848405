/*
 * Stores the simulated WLAN adapter's name, interface type and SSID as key=value lines in the run
 * folder's wlan.state, and runs `veksim wlan`. LoadWlanAdapter falls back to the
 * WlanAdapterSettings defaults when the file is missing or oversized, or when IsValid rejects what
 * it yields. SaveWlanAdapter refuses invalid settings before writing. The command loads, changes
 * one field and saves, so fields it does not name keep their stored values. "show" adds presence
 * from the terminal profile and association and quality from the simulator control.
 */
#include "platform/terminal/WlanAdapter.h"

#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"
#include "platform/terminal/HostFileRead.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/TerminalProfile.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace Platform {

namespace {

// "name=...\ntype=71\nssid=...\n"; anything else in the file is ignored.
constexpr size_t kMaxStateBytes = 1024;

std::filesystem::path StatePath()
{
    return GetRunFolder() / "wlan.state";
}

bool IsValid(const WlanAdapterSettings& settings)
{
    // Valid means a name of 1 to kMaxNameBytes and an SSID of at most kMaxSsidBytes, possibly
    // empty, neither containing a newline, which would break the line format. The type must be
    // Ethernet or IEEE 802.11.
    return !settings.Name.empty() && settings.Name.size() <= WlanAdapterSettings::kMaxNameBytes
        && settings.Name.find('\n') == std::string::npos && settings.Ssid.size() <= WlanAdapterSettings::kMaxSsidBytes
        && settings.Ssid.find('\n') == std::string::npos
        && (settings.InterfaceType == kInterfaceTypeIeee80211 || settings.InterfaceType == kInterfaceTypeEthernet);
}

} // namespace

WlanAdapterSettings LoadWlanAdapter()
{
    WlanAdapterSettings settings;
    // Reading one byte beyond the limit tells an oversized file apart from one of exactly
    // kMaxStateBytes.
    const std::optional<std::string> content = ReadHostFile(StatePath(), kMaxStateBytes + 1);
    if (!content || content->size() > kMaxStateBytes)
        return settings; // none, or not ours: the defaults
    // Parsing into a copy lets a bad file fall back to the untouched defaults as a whole.
    WlanAdapterSettings read = settings;
    for (size_t start = 0; start < content->size();) {
        size_t end = content->find('\n', start);
        if (end == std::string::npos)
            end = content->size();
        const std::string_view line(content->data() + start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        // Lines without '=' are skipped. A value keeps everything after the first '=', so
        // "ssid=a=b" gives the SSID "a=b".
        if (equals == std::string::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (key == "name")
            read.Name = value;
        else if (key == "ssid")
            read.Ssid = value;
        else if (key == "type")
            read.InterfaceType = value == "6" ? kInterfaceTypeEthernet : value == "71" ? kInterfaceTypeIeee80211 : 0;
    }
    return IsValid(read) ? read : settings;
}

Status SaveWlanAdapter(const WlanAdapterSettings& settings)
{
    if (!IsValid(settings))
        return Error::InvalidParameter;
    const std::string content = "name=" + settings.Name + "\ntype=" + std::to_string(settings.InterfaceType)
        + "\nssid=" + settings.Ssid + "\n";
    return ReplaceFile(StatePath(), content);
}

const char kVeksimWlanUsage[] = "  wlan show                   the WLAN adapter: name, interface type, SSID, association\n"
                                "  wlan ssid NAME              the network the adapter is associated with (at most 32 bytes)\n"
                                "  wlan adapter NAME [80211|ethernet]  the adapter's name and interface kind\n";

int RunVeksimWlanCommand(const std::vector<const char*>& args)
{
    WlanAdapterSettings settings = LoadWlanAdapter();
    if (args.size() == 2 && std::strcmp(args[1], "show") == 0) {
        auto control = SimulatorControl::ForCurrentTerminal();
        const bool present = TerminalProfile::Load().WlanPresent;
        // Without a simulator control, association prints "off" and quality prints 0.
        std::printf("wlan adapter %s type %u ssid %s present %s associated %s quality %d\n", settings.Name.c_str(),
            settings.InterfaceType, settings.Ssid.c_str(), present ? "on" : "off",
            control.Ok() && control.Value()->IsWlanAssociated() ? "on" : "off",
            control.Ok() ? control.Value()->GetWlanQuality() : 0);
        return 0;
    }
    if (args.size() == 3 && std::strcmp(args[1], "ssid") == 0) {
        settings.Ssid = args[2];
    } else if ((args.size() == 3 || args.size() == 4) && std::strcmp(args[1], "adapter") == 0) {
        settings.Name = args[2];
        if (args.size() == 4) {
            if (std::strcmp(args[3], "80211") == 0)
                settings.InterfaceType = kInterfaceTypeIeee80211;
            else if (std::strcmp(args[3], "ethernet") == 0)
                settings.InterfaceType = kInterfaceTypeEthernet;
            else
                return 2;
        }
    } else {
        return 2;
    }
    // An invalid name or SSID is refused by SaveWlanAdapter, and nothing is written.
    if (!SaveWlanAdapter(settings).Ok()) {
        std::fprintf(stderr, "veksim: the adapter's name is 1 to %zu bytes and its SSID at most %zu\n",
            WlanAdapterSettings::kMaxNameBytes, WlanAdapterSettings::kMaxSsidBytes);
        return 1;
    }
    return 0;
}

} // namespace Platform
