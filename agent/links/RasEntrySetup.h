// The agent's own set-up of dial-up (RAS) phone-book entries for a modem,
// their dialling, the dialling locations and the Connection Manager's GPRS
// entries, through the terminal's remote access service (platform/Ras.h) as
// the runtime's dial-up connections use it. Nothing of the agent's
// configuration calls these yet; an interface type that brings its own
// dial-up link up would.
//
// Every function answers false on the first failing step and leaves nothing
// half-made behind that it made itself. No state of its own: any thread, as
// the service and the registry are thread-safe. A dial's time-out runs on the
// process's clock (platform/Clock.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VekAgent::RasEntrySetup {

struct EntrySettings {
    std::wstring EntryName;
    std::wstring Port;        // the modem's port ("COM3:")
    std::wstring PhoneNumber; // empty with an access point, or for a direct cable
    std::wstring AccessPoint; // GPRS: dials "*99***1#" with this access point
    std::wstring UserName;
    std::wstring Password;
    std::string InitText;     // extra modem initialisation (sent as "AT<text>")
    uint32_t BaudRate = 0;    // 0: the port's own
    bool IpAutomatic = true;
    std::string IpAddress;    // dotted; with IpAutomatic false
    bool DnsAutomatic = true;
    std::string DnsAddress;
    std::string DnsAddressAlt;
    uint32_t ConnectionTimeoutSeconds = 0; // 0: the line's own
};

// The friendly name of the modem on the port (any case); false when none.
[[nodiscard]] bool FindModemName(std::wstring_view port, std::wstring& name);
// Creates the phone-book entry with its line configuration and dial
// parameters. False for a name that is taken or unusable, a port without a
// modem, or an access point or initialisation text that would end the
// modem's command (a quote, CR or LF).
[[nodiscard]] bool CreateRasEntry(const EntrySettings& settings);
[[nodiscard]] bool DeleteRasEntry(std::wstring_view entryName);
// Dials the entry. With a time-out (ms, on the process's clock) it waits for
// the dial's notifications; without one the dial is synchronous. On failure
// the connection is hung up and handle is 0; error gets the dial's error
// (635 when the time-out ran out), 0 on success.
[[nodiscard]] bool DialRasEntry(std::wstring_view entryName, uint64_t& handle, uint32_t timeoutMs,
    uint32_t* error = nullptr);
[[nodiscard]] bool IsRasConnected(uint64_t handle);
bool HangUpRasEntry(uint64_t handle);

// Dialling locations (platform/DialLocations.h).
[[nodiscard]] bool CurrentLocation(std::wstring& name);
[[nodiscard]] bool AddLocation(std::wstring_view name, bool makeCurrent);
[[nodiscard]] bool SelectLocation(std::wstring_view name);
[[nodiscard]] bool DeleteLocation(std::wstring_view name);

// The Connection Manager's GPRS entry of that name (HKEY_LOCAL_MACHINE, under
// the GPRS provider's "Connections"): "EntryType", "NDISGPRSAuthType" when
// the entry type is 2, a new "ConnectionGUID" and the internet "DestId".
inline constexpr wchar_t kGprsConnectionsKey[]
    = L"Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";
[[nodiscard]] bool AddGprsConnection(std::wstring_view name, uint32_t entryType, uint32_t authType);
[[nodiscard]] bool DeleteGprsConnection(std::wstring_view name);

} // namespace VekAgent::RasEntrySetup
