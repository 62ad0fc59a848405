// The modem and dial-up services the dial-up connections (TConnectionRas)
// stand on: the AT exchange with the terminal's modem on its port, the
// telephony line that belongs to a modem and its device configuration, the
// phone-book entry "VekRas", the dial with progress, the hang-up, and the
// dialling location "VekLoc" that makes numbers dial as they are written.
//
// Every telephony and dial-up call is traced through the trace sink: a line
// "<unit>@<line> > <call> (<arguments>)" before and "<unit>@<line> < <call> =
// <result>" after it (the runtime writes them to its log at level 254 with
// the tag "API"). The platform's dial-up service (platform/Ras.h) does the
// work beneath.
//
// Module-wide state (the modem port, the connection handle, the radio's
// power handle) without a lock: one dial-up connection at a time, driven by
// one thread at a time (the interpreter's or the communication thread's,
// never both at once). No function throws; each reports by its result.
#pragma once

#include "platform/ModemLine.h"
#include "platform/Ras.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ModemServices {

inline constexpr wchar_t kEntryName[] = L"VekRas";
inline constexpr wchar_t kLocationName[] = L"VekLoc";

// Where the trace lines and the dial progress go (none: dropped). The
// progress sink gets the text and the percentage; an empty text clears it.
void SetTraceSink(std::function<void(std::string_view line)> sink);
void SetProgressSink(std::function<void(std::wstring_view text, uint32_t percent)> sink);
void ShowDialProgress(std::wstring_view text, uint32_t percent);

// --- Modem port and AT commands ---
[[nodiscard]] bool OpenModemPort(std::wstring_view port, uint32_t speed);
[[nodiscard]] bool CloseModemPort();
[[nodiscard]] bool IsModemPortOpen();
void PurgeModemPort();
// The command as written (its own CR LF); lines gets every reply line.
[[nodiscard]] Platform::ModemReply SendATCommand(
    std::string_view command, uint32_t timeoutMs, std::vector<std::string>* lines = nullptr);
[[nodiscard]] Platform::SimPinState GetSimPinState();
[[nodiscard]] bool EnterSimPin(std::wstring_view pin);
[[nodiscard]] bool WaitNetworkRegistration();
// The system error of the last failed OpenModemPort.
[[nodiscard]] uint32_t GetLastPortError();

// The radio's power: a hold on the modem's port for as long as the
// connection lasts (0 when the port does not exist).
[[nodiscard]] uint32_t PowerRadio(std::wstring_view port);
[[nodiscard]] bool ReleaseRadio();

// --- Telephony lines ---
[[nodiscard]] int64_t InitLineApp(uint32_t& deviceCount);
void ShutdownLineApp(int64_t lineApp);
// The first line whose name holds lineName and that offers the class and
// comes from the provider (empty: any); -1 when none does.
[[nodiscard]] int32_t FindLineDevice(int64_t lineApp, uint32_t deviceCount, std::wstring_view lineName,
    std::wstring_view deviceClass, std::wstring_view provider, uint32_t& apiVersion, std::wstring* providerInfo);
[[nodiscard]] bool GetLineDeviceConfig(int64_t lineApp, int32_t device, Platform::LineDeviceConfig& config);
[[nodiscard]] bool ConfigureModemLine(int64_t lineApp, int32_t device, uint32_t apiVersion,
    Platform::LineDeviceConfig& config, std::string_view initText, uint32_t speed, uint32_t timeoutMs);
[[nodiscard]] bool FindModemFriendlyName(std::wstring_view port, std::wstring& name);

// --- Dial-up ---
struct EntrySettings {
    std::wstring ModemName;
    std::wstring PhoneNumber;
    std::wstring AccessPoint;
    std::wstring UserName;
    std::wstring Password;
    std::string InitText;
    uint32_t Speed = 0;
    bool ServerAssignedAddress = true;
    std::wstring IpAddress;
    bool ServerAssignedNameServers = true;
    std::wstring FirstNameServer;
    std::wstring SecondNameServer;
    uint32_t TimeoutMs = 120000;
};
// The dial string and initialisation text an entry's line is given.
struct DialPlan {
    std::wstring DialString;
    std::string InitText;
};
[[nodiscard]] DialPlan PlanDial(const EntrySettings& settings);
[[nodiscard]] bool CreateRasEntry(const EntrySettings& settings);
[[nodiscard]] bool DialRasEntry(uint32_t timeoutMs);
[[nodiscard]] bool HangUpRas();
[[nodiscard]] bool GetRasIpAddress(std::wstring& address);
void DeleteRasEntry();
// The result of the last dial (0, a dial-up error, 635 on the time-out).
[[nodiscard]] uint32_t GetLastDialResult();

// --- Dialling locations ---
[[nodiscard]] bool GetCurrentLocation(std::wstring& name);
[[nodiscard]] bool SetCurrentLocation(std::wstring_view name);
[[nodiscard]] bool CreateLocation(std::wstring_view name);
[[nodiscard]] bool DeleteLocation(std::wstring_view name);

} // namespace ModemServices
