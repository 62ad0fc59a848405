/*
 * Wraps the terminal's modem, telephony-line and dial-up services in free functions that keep
 * their state in one module-wide record: the open modem port, the dial-up connection handle and
 * the last port and dial results. The usual path runs from CreateRasEntry to DialRasEntry, then
 * GetRasIpAddress and HangUpRas. CreateRasEntry finds the modem's friendly name in the registry,
 * picks the matching line, applies the planned init text to the line's configuration and stores
 * the entry kEntryName with its user and password. AT commands, the SIM PIN and network
 * registration go through the port that OpenModemPort opens, and each reports no reply, unknown or
 * failure while none is open. Telephony and dial-up steps write paired "> call" and "< call =
 * result" lines to the trace sink when one is set, and dial progress goes to the progress sink.
 */
#include "comms/ModemServices.h"

#include "platform/Clock.h"
#include "platform/DialLocations.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;
using Platform::RegistryValue;

namespace ModemServices {

namespace {

constexpr char kModemUnit[] = "CE_ModemMgr";
constexpr char kRasUnit[] = "CE_RasConnect";
constexpr uint32_t kLineApiVersion = 0x20000;
constexpr uint32_t kLineApiLow = 0x10003;
constexpr uint32_t kLineReply = 12; // LINE_REPLY
const void* const kNoPointer = nullptr; // a null argument in a trace line

// Module-wide state: one dial-up connection at a time.
struct State {
    // Receives each finished trace line; while it is empty Trace returns before formatting
    // anything.
    std::function<void(std::string_view)> Trace;
    std::function<void(std::wstring_view, uint32_t)> Progress;
    // Owned modem port; null while closed, which every port operation below checks first.
    std::unique_ptr<Platform::ModemLine> ModemPort;
    std::unique_ptr<Platform::ModemLine> RadioPower;
    bool RadioHeld = false;
    // Zero means no connection; DialRasEntry sets it and HangUpRas clears it only when the hang-up
    // succeeds.
    uint64_t Connection = 0; // the dial-up connection's handle
    // Source of the numbers that InitLineApp hands out, starting at 1 and rising by one per call.
    int64_t NextLineApp = 1;
    // Error of the last failed OpenModemPort; a later successful open leaves it unchanged.
    uint32_t LastPortError = 0;
    // Result of the last DialRasEntry: 0 on success, otherwise the dial, status or time-out error.
    uint32_t LastDialResult = 0;
};

// Function-local static, so the record is built on first use and shared by every function here.
State& Module()
{
    static State state;
    return state;
}

// One trace line: "<unit>@<line> <text>".
[[gnu::format(printf, 3, 4)]] void Trace(const char* unit, int line, const char* format, ...)
{
    const auto& sink = Module().Trace;
    if (!sink)
        return;
    char text[512];
    // The prefix comes first; if it alone cannot fit, no line is sent at all.
    int used = std::snprintf(text, sizeof text, "%s@%d ", unit, line);
    if (used < 0 || static_cast<size_t>(used) >= sizeof text)
        return;
    va_list args;
    va_start(args, format);
    // The message is cut to what is left of the 512 bytes, so a long line is truncated rather than
    // dropped.
    std::vsnprintf(text + used, sizeof text - static_cast<size_t>(used), format, args);
    va_end(args);
    sink(text);
}

std::string Ansi(std::wstring_view text)
{
    return Platform::WideToAnsi(text);
}

Platform::RasService& Ras()
{
    return Platform::GetRasService();
}

// Reads one registry value as text; a missing value or one of another type gives an empty string,
// which the callers treat as "not found".
std::wstring Text(Registry& registry, RegistryRoot root, std::wstring_view key, std::wstring_view name)
{
    auto value = registry.GetValue(root, key, name);
    return value.Ok() && value->Type == RegistryType::Text ? value->Text : std::wstring();
}

} // namespace

void SetTraceSink(std::function<void(std::string_view line)> sink)
{
    Module().Trace = std::move(sink);
}

void SetProgressSink(std::function<void(std::wstring_view text, uint32_t percent)> sink)
{
    Module().Progress = std::move(sink);
}

void ShowDialProgress(std::wstring_view text, uint32_t percent)
{
    // Empty text always reports 0 percent, whatever percent the caller passed.
    if (Module().Progress)
        Module().Progress(text, text.empty() ? 0 : percent);
}

// --- Modem port and AT commands ---------------------------------------------------

bool OpenModemPort(std::wstring_view port, uint32_t speed)
{
    State& state = Module();
    // The earlier port is closed before the new open, so a failed open leaves no port open at all.
    state.ModemPort.reset();
    auto opened = Platform::ModemLine::Open(port, speed);
    if (!opened.Ok()) {
        state.LastPortError = static_cast<uint32_t>(opened.GetError());
        return false;
    }
    state.ModemPort = std::move(*opened);
    return true;
}

bool CloseModemPort()
{
    Module().ModemPort.reset();
    return true;
}

bool IsModemPortOpen()
{
    return Module().ModemPort != nullptr;
}

uint32_t GetLastPortError()
{
    return Module().LastPortError;
}

void PurgeModemPort()
{
    if (Module().ModemPort)
        Module().ModemPort->Purge();
}

Platform::ModemReply SendATCommand(std::string_view command, uint32_t timeoutMs, std::vector<std::string>* lines)
{
    if (!Module().ModemPort)
        return Platform::ModemReply::NoReply;
    Platform::ModemAnswer answer = Module().ModemPort->Command(command, timeoutMs);
    // The reply lines replace the caller's vector only when one is given; the reply code is
    // returned either way.
    if (lines)
        *lines = std::move(answer.Lines);
    return answer.Reply;
}

Platform::SimPinState GetSimPinState()
{
    return Module().ModemPort ? Module().ModemPort->GetSimPinState() : Platform::SimPinState::Unknown;
}

bool EnterSimPin(std::wstring_view pin)
{
    return Module().ModemPort && Module().ModemPort->EnterSimPin(Ansi(pin));
}

bool WaitNetworkRegistration()
{
    return Module().ModemPort && Module().ModemPort->WaitNetworkRegistration();
}

uint32_t PowerRadio(std::wstring_view port)
{
    // The terminal powers its radio while a handle on the port is open; a
    // port of ours cannot be opened twice, so the hold is the port's being
    // there: it is looked up and released at once.
    State& state = Module();
    // The opened port is a local, so it closes when this function returns; only the flag records
    // the hold.
    auto opened = Platform::SerialPort::Open(port);
    if (!opened.Ok())
        return static_cast<uint32_t>(opened.GetError());
    // Success answers 0; a failed open answers the platform's error code and leaves the flag as it
    // was.
    state.RadioHeld = true;
    return 0;
}

bool ReleaseRadio()
{
    // Only the flag is cleared; no port is touched.
    Module().RadioHeld = false;
    return true;
}

// --- Telephony lines ----------------------------------------------------------------

int64_t InitLineApp(uint32_t& deviceCount)
{
    State& state = Module();
    // Each call gets a fresh number; ShutdownLineApp does not return numbers for reuse.
    const int64_t lineApp = state.NextLineApp++;
    uint32_t version = kLineApiVersion;
    const uint32_t options[6] = { 24, 0, 0, 2, 0, 0 }; // size, needed, used, the event-handle option
    Trace(kModemUnit, __LINE__, "> lineInitializeEx (%p,%x,%p,%s,%d,%d,%p)", static_cast<const void*>(&lineApp), 0u,
        kNoPointer, "", static_cast<int>(deviceCount), static_cast<int>(version), static_cast<const void*>(options));
    // deviceCount is in and out: the given count only appears in the trace, and the count of the
    // service's line devices replaces it.
    deviceCount = static_cast<uint32_t>(Ras().GetLineDevices().size());
    Trace(kModemUnit, __LINE__, "< lineInitializeEx = %ld", 0L);
    return lineApp;
}

void ShutdownLineApp(int64_t lineApp)
{
    Trace(kModemUnit, __LINE__, "> lineShutdown (%x)", static_cast<unsigned>(lineApp));
    Trace(kModemUnit, __LINE__, "< lineShutdown = %ld", 0L);
}

int32_t FindLineDevice(int64_t lineApp, uint32_t deviceCount, std::wstring_view lineName,
    std::wstring_view deviceClass, std::wstring_view provider, uint32_t& apiVersion, std::wstring* providerInfo)
{
    const std::vector<Platform::LineDevice> lines = Ras().GetLineDevices();
    // Scans indices up to the caller's count; an index past the service's list is traced as
    // refused and skipped, so a stale count cannot read out of range.
    for (uint32_t device = 0; device < deviceCount; ++device) {
        uint32_t version = 0;
        uint32_t extension[4] = {};
        Trace(kModemUnit, __LINE__, "> lineNegotiateAPIVersion (%x,%d,%d,%d,%p,%p)", static_cast<unsigned>(lineApp),
            static_cast<int>(device), static_cast<int>(kLineApiLow), static_cast<int>(kLineApiVersion),
            static_cast<const void*>(&version), static_cast<const void*>(extension));
        const long negotiated = device < lines.size() ? 0L : -2L; // LINEERR_BADDEVICEID
        Trace(kModemUnit, __LINE__, "< lineNegotiateAPIVersion = %ld", negotiated);
        if (negotiated != 0)
            continue;
        version = kLineApiVersion;
        uint8_t caps[292] = {};
        Trace(kModemUnit, __LINE__, "> lineGetDevCaps (%x,%d,%d,%d,%p)", static_cast<unsigned>(lineApp),
            static_cast<int>(device), static_cast<int>(version), 0, static_cast<const void*>(caps));
        Trace(kModemUnit, __LINE__, "< lineGetDevCaps = %ld", 0L);
        const Platform::LineDevice& line = lines[device];
        // Provider and class act as filters only when both the request and the line name one: an
        // empty value on either side lets the line through.
        if (!provider.empty() && !line.Provider.empty() && line.Provider != provider)
            continue;
        if (!deviceClass.empty() && !line.Classes.empty()) {
            bool offered = false;
            for (const std::wstring& offeredClass : line.Classes)
                offered = offered || offeredClass == deviceClass;
            if (!offered)
                continue;
        }
        // The name is required and matched as a substring, so "Modem" finds a line named "USB
        // Modem 2"; the first line that passes every test wins, else -1.
        if (lineName.empty() || line.Name.find(lineName) == std::wstring::npos)
            continue;
        apiVersion = version;
        if (providerInfo)
            *providerInfo = line.Provider;
        return static_cast<int32_t>(device);
    }
    return -1;
}

bool GetLineDeviceConfig(int64_t lineApp, int32_t device, Platform::LineDeviceConfig& config)
{
    (void)lineApp;
    Trace(kModemUnit, __LINE__, "> lineGetDevConfig (%d,%p,%p)", static_cast<int>(device),
        static_cast<const void*>(&config), static_cast<const void*>(L"comm/datamodem"));
    auto read = Ras().GetLineDeviceConfig(static_cast<uint32_t>(device));
    Trace(kModemUnit, __LINE__, "< lineGetDevConfig = %ld", read.Ok() ? 0L : -2L);
    if (!read.Ok())
        return false;
    config = *read;
    return true;
}

bool ConfigureModemLine(int64_t lineApp, int32_t device, uint32_t apiVersion, Platform::LineDeviceConfig& config,
    std::string_view initText, uint32_t speed, uint32_t timeoutMs)
{
    uint64_t line = 0;
    Trace(kModemUnit, __LINE__, "> lineOpen (%x,%d,%p,%d,%d,%d,%d,%d,%p)", static_cast<unsigned>(lineApp),
        static_cast<int>(device), static_cast<const void*>(&line), static_cast<int>(apiVersion), 0, 0, 1, 0, kNoPointer);
    const bool exists = device >= 0 && static_cast<size_t>(device) < Ras().GetLineDevices().size();
    Trace(kModemUnit, __LINE__, "< lineOpen = %ld", exists ? 0L : -2L);
    if (!exists)
        return false;
    // Line handles are the device index plus one, so device 0 gets handle 1 and no handle is 0.
    line = static_cast<uint64_t>(device) + 1;
    // The device-specific requests, in their order: initialisation text,
    // speed, time-out, options.
    struct Request {
        uint32_t SubCommand;
        bool Wanted;
    };
    // Each request is sent only when wanted; the time-out goes in whole seconds, so 1500 ms sends
    // 1 and 999 ms sends nothing, while the options request is always sent.
    const Request requests[] = { { 9, !initText.empty() }, { 1, speed != 0 }, { 7, timeoutMs / 1000 != 0 },
        { 6, true } };
    long requestId = 0;
    for (const Request& request : requests) {
        if (!request.Wanted)
            continue;
        switch (request.SubCommand) {
        case 9:
            config.InitText = initText;
            break;
        case 1:
            config.Speed = speed;
            break;
        case 7:
            config.TimeoutSeconds = timeoutMs / 1000;
            break;
        default:
            config.Options = 0x210;
            break;
        }
        // The record carries the request's sub-command, so the trace shows which setting each call
        // applied; config itself is changed in place for the caller.
        const uint32_t record[5] = { 1, 0, sizeof config, request.SubCommand, 0 };
        Trace(kModemUnit, __LINE__, "> lineDevSpecific (%x,%d,%x,%p,%d)", static_cast<unsigned>(line), 0, 0u,
            static_cast<const void*>(record), static_cast<int>(sizeof record));
        // Each sent request gets the next id, and the traced reply message carries that same id.
        ++requestId;
        Trace(kModemUnit, __LINE__, "< lineDevSpecific = %ld", requestId);
        uint32_t message[6] = { 0, kLineReply, 0, static_cast<uint32_t>(requestId), 0, 0 };
        Trace(kModemUnit, __LINE__, "> lineGetMessage (%x,%p,%d)", static_cast<unsigned>(lineApp),
            static_cast<const void*>(message), -1);
        Trace(kModemUnit, __LINE__, "< lineGetMessage = %ld", 0L);
    }
    // Once the device index exists this answers true, whichever requests were wanted.
    return true;
}

bool FindModemFriendlyName(std::wstring_view port, std::wstring& name)
{
    Registry registry;
    // First search: the active driver whose Name equals the port, whose driver key names the modem
    // directly or under its Unimodem subkey.
    if (auto active = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, L"Drivers\\Active"); active.Ok()) {
        for (const std::wstring& sub : *active) {
            const std::wstring key = L"Drivers\\Active\\" + sub;
            if (Text(registry, RegistryRoot::LocalMachine, key, L"Name") != port)
                continue;
            const std::wstring driver = Text(registry, RegistryRoot::LocalMachine, key, L"Key");
            std::wstring found = Text(registry, RegistryRoot::LocalMachine, driver, L"FriendlyName");
            if (found.empty())
                found = Text(registry, RegistryRoot::LocalMachine, driver + L"\\Unimodem", L"FriendlyName");
            // A matching active driver without any friendly name stops this search but still lets
            // the external-modem search below run.
            if (found.empty())
                break; // a matching entry without a name ends the first search
            name = found;
            return true;
        }
    }
    if (auto external = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, L"ExtModems"); external.Ok()) {
        for (const std::wstring& sub : *external) {
            const std::wstring key = L"ExtModems\\" + sub;
            if (Text(registry, RegistryRoot::LocalMachine, key, L"port") != port)
                continue;
            // The first external entry for the port decides: name is overwritten even when empty,
            // and then the answer is false.
            name = Text(registry, RegistryRoot::LocalMachine, key, L"FriendlyName");
            return !name.empty();
        }
    }
    return false;
}

// --- Dial-up ----------------------------------------------------------------------------

DialPlan PlanDial(const EntrySettings& settings)
{
    DialPlan plan;
    // An access point takes precedence over a phone number and gets a fixed dial string with an
    // init text quoting the access point in ANSI.
    if (!settings.AccessPoint.empty()) {
        plan.DialString = L"*99***1#";
        plan.InitText = "+CGDCONT=1,\"IP\",\"" + Ansi(settings.AccessPoint) + "\"";
    } else if (!settings.PhoneNumber.empty()) {
        plan.DialString = settings.PhoneNumber;
        plan.InitText = settings.InitText;
    }
    return plan;
}

bool CreateRasEntry(const EntrySettings& settings)
{
    Trace(kRasUnit, __LINE__, "> RasValidateEntryName (%s,%s)", "", Ansi(kEntryName).c_str());
    const Platform::Status valid = Ras().ValidateEntryName(kEntryName);
    Trace(kRasUnit, __LINE__, "< RasValidateEntryName = %ld", static_cast<long>(valid.GetCode()));
    if (!valid.Ok())
        return false;
    std::wstring friendly;
    if (!FindModemFriendlyName(settings.ModemName, friendly))
        return false;
    // Direct means no number and no access point; it only chooses the entry's device type further
    // down.
    const bool direct = settings.PhoneNumber.empty() && settings.AccessPoint.empty();

    uint32_t deviceCount = 0;
    const int64_t lineApp = InitLineApp(deviceCount);
    uint32_t apiVersion = 0;
    std::wstring provider;
    const int32_t device = FindLineDevice(lineApp, deviceCount, friendly, L"comm/datamodem", L"", apiVersion, &provider);
    Platform::LineDeviceConfig config;
    // Every failure after InitLineApp shuts the line app down before returning, as the success
    // path does below.
    if (device < 0 || !GetLineDeviceConfig(lineApp, device, config)) {
        ShutdownLineApp(lineApp);
        return false;
    }
    std::wstring dialString;
    // Only a line from this provider gets a dial string and line configuration; for any other the
    // entry is stored with an empty phone number and the configuration as read.
    if (provider == L"UNIMODEM") {
        const DialPlan plan = PlanDial(settings);
        dialString = plan.DialString;
        if (!ConfigureModemLine(
                lineApp, device, apiVersion, config, plan.InitText, settings.Speed, settings.TimeoutMs)) {
            ShutdownLineApp(lineApp);
            return false;
        }
    }
    ShutdownLineApp(lineApp);

    uint32_t entrySize = 3472;
    Trace(kRasUnit, __LINE__, "> RasGetEntryProperties (%s,%s,%p,%p,%p,%p)", "", "", static_cast<const void*>(&config),
        static_cast<const void*>(&entrySize), kNoPointer, kNoPointer);
    // The defaults of the empty entry name are the starting point, so fields not set below keep
    // those defaults.
    auto defaults = Ras().GetEntryProperties(L"");
    Trace(kRasUnit, __LINE__, "< RasGetEntryProperties = %ld", static_cast<long>(defaults.GetError()));
    if (!defaults.Ok())
        return false;
    Platform::RasEntry entry = *defaults;
    // Options are replaced, not added to, so the defaults' own option bits are dropped.
    entry.Options = Platform::kRasOptionSoftwareCompression | Platform::kRasOptionIpHeaderCompression;
    entry.LocalPhoneNumber = dialString;
    // A fixed address is set only when the server does not assign one and an address is given; the
    // name servers below follow the same rule, the second only alongside the first.
    if (!settings.ServerAssignedAddress && !settings.IpAddress.empty()) {
        entry.Options |= Platform::kRasOptionSpecificIpAddress;
        entry.IpAddress = Ansi(settings.IpAddress);
    }
    if (!settings.ServerAssignedNameServers && !settings.FirstNameServer.empty()) {
        entry.Options |= Platform::kRasOptionSpecificNameServers;
        entry.DnsAddress = Ansi(settings.FirstNameServer);
        if (!settings.SecondNameServer.empty())
            entry.DnsAddressAlt = Ansi(settings.SecondNameServer);
    }
    entry.NetProtocols = Platform::kRasProtocolIp;
    entry.FramingProtocol = Platform::kRasFramingPpp;
    entry.DeviceType = direct ? L"direct" : L"modem";
    entry.DeviceName = friendly;

    Trace(kRasUnit, __LINE__, "> RasSetEntryProperties (%s,%s,%p,%d,%p,%d)", "", Ansi(kEntryName).c_str(),
        static_cast<const void*>(&entry), static_cast<int>(entrySize), static_cast<const void*>(&config),
        static_cast<int>(sizeof config));
    const Platform::Status stored = Ras().SetEntryProperties(kEntryName, entry, config);
    Trace(kRasUnit, __LINE__, "< RasSetEntryProperties = %ld", static_cast<long>(stored.GetCode()));
    if (!stored.Ok())
        return false;

    // Stored after the entry itself, because the dial parameters name that entry; DialRasEntry
    // reads them back.
    Platform::RasDialParams params { kEntryName, settings.UserName, settings.Password };
    Trace(kRasUnit, __LINE__, "> RasSetEntryDialParams (%s,%p,%s)", "", static_cast<const void*>(&params), "FALSE");
    const Platform::Status dialParams = Ras().SetEntryDialParams(params);
    Trace(kRasUnit, __LINE__, "< RasSetEntryDialParams = %ld", static_cast<long>(dialParams.GetCode()));
    return dialParams.Ok();
}

bool DialRasEntry(uint32_t timeoutMs)
{
    State& state = Module();
    // Without stored dial parameters for the entry, no dial is attempted and LastDialResult keeps
    // its earlier value.
    auto params = Ras().GetEntryDialParams(kEntryName);
    if (!params.Ok())
        return false;
    state.Connection = 0;
    uint32_t result = 0;
    Trace(kRasUnit, __LINE__, "> RasDial (%p,%p,%p,%d,%p,%p)", kNoPointer, kNoPointer, static_cast<const void*>(&*params),
        timeoutMs == 0 ? 0 : -1, kNoPointer, static_cast<const void*>(&state.Connection));
    // A zero time-out dials without a notifier and takes the service's answer as the result; any
    // other waits below for the connection to finish.
    if (timeoutMs == 0) {
        auto dialled = Ras().DialEntry(kEntryName, nullptr);
        result = dialled.Ok() ? 0 : static_cast<uint32_t>(dialled.GetError());
        if (dialled.Ok())
            state.Connection = *dialled;
        Trace(kRasUnit, __LINE__, "< RasDial = %ld", static_cast<long>(result));
    } else {
        // The time-out runs on the process's clock (a test's manual clock).
        Platform::RasDialWait notifications;
        auto dialled = Ras().DialEntry(kEntryName, notifications.Notifier());
        result = dialled.Ok() ? 0 : static_cast<uint32_t>(dialled.GetError());
        Trace(kRasUnit, __LINE__, "< RasDial = %ld", static_cast<long>(result));
        if (dialled.Ok()) {
            state.Connection = *dialled;
            // The deadline is fixed once, so later notifications share the same total time rather
            // than each restarting it; a missed deadline gives the time-out error.
            const uint64_t deadline = Platform::ClockNowMs() + timeoutMs;
            for (bool ended = false; !ended;) {
                if (!notifications.WaitNext(deadline)) {
                    result = Platform::kRasErrorTimeout;
                    break;
                }
                Trace(kRasUnit, __LINE__, "> RasGetConnectStatus (%x,%p)", static_cast<unsigned>(state.Connection),
                    static_cast<const void*>(&result));
                auto status = Ras().GetConnectStatus(state.Connection);
                const uint32_t current = status.Ok() ? status->State : Platform::kRasStateDisconnected;
                Trace(kRasUnit, __LINE__, "< RasGetConnectStatus = %ld;\tRASCONNSTATE.rasconnstate=%d",
                    static_cast<long>(status.GetError()), static_cast<int>(current));
                if (!status.Ok()) {
                    result = static_cast<uint32_t>(status.GetError());
                    break;
                }
                // States up to 18 map to (state + 30) * 2 percent, so state 0 shows 60 and state
                // 18 shows 96.
                if (current < 0x2000 && current <= 18)
                    ShowDialProgress(L"Establish RAS", (current + 30) * 2);
                // Connected or disconnected ends the wait, and the status's own error becomes the
                // result, so a disconnect with error 0 still counts as success.
                if (current == Platform::kRasStateConnected || current == Platform::kRasStateDisconnected) {
                    result = status->Error;
                    ended = true;
                }
            }
        }
    }
    state.LastDialResult = result;
    if (result == 0)
        return true;
    // Any failure, time-out included, hangs up a handle that the dial produced, then the handle is
    // cleared whether or not that hang-up succeeded.
    if (state.Connection != 0)
        (void)HangUpRas();
    state.Connection = 0;
    return false;
}

bool HangUpRas()
{
    State& state = Module();
    Trace(kRasUnit, __LINE__, "> RasHangUp (%x)", static_cast<unsigned>(state.Connection));
    // Without a connection the hang-up is not attempted; the invalid-handle status is traced and
    // the answer is false.
    const Platform::Status hungUp
        = state.Connection != 0 ? Ras().HangUp(state.Connection) : Platform::Status(Platform::Error::InvalidHandle);
    Trace(kRasUnit, __LINE__, "< RasHangUp = %ld", static_cast<long>(hungUp.GetCode()));
    if (!hungUp.Ok())
        return false;
    state.Connection = 0;
    return true;
}

bool GetRasIpAddress(std::wstring& address)
{
    State& state = Module();
    uint32_t size = 80;
    Trace(kRasUnit, __LINE__, "> RasGetProjectionInfo (%x,%d,%p,%p)", static_cast<unsigned>(state.Connection),
        0x8021, static_cast<const void*>(&address), static_cast<const void*>(&size));
    auto projection = state.Connection != 0 ? Ras().GetIpProjection(state.Connection)
                                            : Platform::Result<Platform::RasIpProjection>(Platform::Error::InvalidHandle);
    Trace(kRasUnit, __LINE__, "< RasGetProjectionInfo = %ld", static_cast<long>(projection.GetError()));
    // The address is emptied on failure, so the caller never keeps a value from an earlier
    // connection.
    if (!projection.Ok()) {
        address.clear();
        return false;
    }
    address = Platform::AnsiToWide(projection->LocalAddress);
    return true;
}

void DeleteRasEntry()
{
    Trace(kRasUnit, __LINE__, "> RasDeleteEntry (%s,%s)", "", Ansi(kEntryName).c_str());
    // The delete's status only reaches the trace; the caller learns nothing of it.
    const Platform::Status deleted = Ras().DeleteEntry(kEntryName);
    Trace(kRasUnit, __LINE__, "< RasDeleteEntry = %ld", static_cast<long>(deleted.GetCode()));
}

uint32_t GetLastDialResult()
{
    return Module().LastDialResult;
}

// --- Dialling locations --------------------------------------------------------------

bool GetCurrentLocation(std::wstring& name)
{
    return Platform::GetCurrentDialLocation(name);
}

bool SetCurrentLocation(std::wstring_view name)
{
    return Platform::SelectDialLocation(name);
}

bool CreateLocation(std::wstring_view name)
{
    // A new location is also made the current one.
    return Platform::AddDialLocation(name, Platform::MakeCurrent::Yes);
}

bool DeleteLocation(std::wstring_view name)
{
    return Platform::DeleteDialLocation(name);
}

} // namespace ModemServices
