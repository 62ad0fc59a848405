/*
 * Implements the dial-up service over the registry and the modem's serial port. Phone-book calls
 * read and write one typed value per field under each entry's key, and line listing walks the
 * driver keys. DialEntry puts a Connection into a process-wide table under a growing handle, then
 * RunDial steps through the dial states on the caller's thread or a thread of the connection's
 * own, keeping the opened line and the port it waits on so that HangUp can cancel the wait. One
 * mutex guards every connection's mutable fields, and notifiers are called outside it. RasDialWait
 * queues the told states for one waiting thread.
 */
#include "platform/Ras.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/ModemLine.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

constexpr wchar_t kPhoneBookKey[] = L"Comm\\RasBook";
constexpr wchar_t kActiveDriversKey[] = L"Drivers\\Active";
constexpr wchar_t kExternalModemsKey[] = L"ExtModems";
// Used when the entry's device configuration gives no time-out; the dial waits this plus
// kCarrierGraceMs.
constexpr uint32_t kDefaultDialTimeoutMs = 120000;
// Limit for the reply to the "AT<init>" command; any reply but success fails the dial with
// kRasErrorFromDevice.
constexpr uint32_t kInitTimeoutMs = 2000;
// The modem's guard time around the escape to command mode.
constexpr uint32_t kEscapeTimeoutMs = 2000;
// Limit for the "ATH0" reply in HangUpLine; the reply is not checked.
constexpr uint32_t kHangUpTimeoutMs = 2000;
// The modem's wait for the carrier starts once the number is dialled, so it
// ends a little after the limit its caller set from the entry.
constexpr uint32_t kCarrierGraceMs = 1000;

// Casts the dial-error number straight into Error, so codes such as 623 travel in a Result
// unchanged.
Error RasError(uint32_t code)
{
    return static_cast<Error>(code);
}

// One connection: put up by Dial (already connected) or by DialEntry.
struct Connection {
    std::wstring EntryName;
    RasIpProjection Projection;
    RasConnectStatus Status;
    std::unique_ptr<ModemLine> Line; // the modem's port while dialling and on line
    // Non-null only while the dial may block on the port; cleared under the lock before the line
    // is released, so HangUp never cancels a port being closed.
    SerialPort* DiallingPort = nullptr; // the port a dial waits on (for a hang-up to cancel)
    // Set by HangUp under the lock; RunDial checks it under the same lock before storing the line
    // and before reporting Connected.
    bool HungUp = false;
    // Captures a shared_ptr to this connection, so the destructor can run on this very thread.
    std::thread Dialler;

    ~Connection()
    {
        // The dial thread may hold the last reference itself.
        if (Dialler.joinable()) {
            if (Dialler.get_id() == std::this_thread::get_id())
                Dialler.detach();
            else
                Dialler.join();
        }
    }
};

// The simulated terminal's connections, by handle (handles only grow, so the
// map's order is the order they were put up).
struct SimulatedConnections {
    std::mutex Lock;
    std::map<uint64_t, std::shared_ptr<Connection>> Active; // guarded by Lock
    uint64_t NextHandle = 1; // guarded by Lock
};

// Function-local static, so the table is built on first use from any caller.
SimulatedConnections& Simulated()
{
    static SimulatedConnections connections;
    return connections;
}

RasService& DefaultService()
{
    static RasService service;
    return service;
}

// Null means the default service; GetRasService loads it on each call.
std::atomic<RasService*> g_service { nullptr };

// "Work" gives "Comm\RasBook\Work"; a name with a backslash would reach a deeper key, which is why
// the name checks reject it.
std::wstring EntryKey(std::wstring_view name)
{
    return std::wstring(kPhoneBookKey) + L"\\" + std::wstring(name);
}

// Answers an empty string both for a missing value and for one of another type, so callers cannot
// tell the two apart.
std::wstring TextValue(Registry& registry, RegistryRoot root, std::wstring_view key, std::wstring_view name)
{
    auto value = registry.GetValue(root, key, name);
    return value.Ok() && value->Type == RegistryType::Text ? value->Text : std::wstring();
}

// Always reads under the current user, unlike TextValue; missing or non-number values give
// otherwise.
uint32_t NumberValue(Registry& registry, std::wstring_view key, std::wstring_view name, uint32_t otherwise = 0)
{
    auto value = registry.GetValue(RegistryRoot::CurrentUser, key, name);
    return value.Ok() && value->Type == RegistryType::Number ? value->Number : otherwise;
}

Status SetText(Registry& registry, std::wstring_view key, std::wstring_view name, std::wstring_view text)
{
    return registry.SetValue(
        RegistryRoot::CurrentUser, key, name, RegistryValue { RegistryType::Text, std::wstring(text) });
}

Status SetNumber(Registry& registry, std::wstring_view key, std::wstring_view name, uint32_t number)
{
    RegistryValue value;
    value.Type = RegistryType::Number;
    value.Number = number;
    return registry.SetValue(RegistryRoot::CurrentUser, key, name, value);
}

// The address the simulated server gives a connection that asks for none.
std::string AssignedAddress(uint64_t handle)
{
    return "10.64.64." + std::to_string(2 + handle % 250);
}

// Maps a dial outcome to the terminal's error number; an "OK" or "ERROR" reply where a connect was
// expected counts as a device error.
uint32_t DialError(DialResult result)
{
    switch (result) {
    case DialResult::Busy:
        return kRasErrorLineBusy;
    case DialResult::NoCarrier:
        return kRasErrorNoCarrier;
    case DialResult::NoAnswer:
        return kRasErrorNoAnswer;
    case DialResult::NoDialTone:
        return kRasErrorNoDialTone;
    case DialResult::NoReply:
        return kRasErrorNoAnswer;
    case DialResult::Error:
    case DialResult::Ok:
        return kRasErrorFromDevice;
    case DialResult::Connect:
        return 0;
    }
    return kRasErrorFromDevice;
}

// Returns the modem to command mode and hangs it up.
void HangUpLine(ModemLine& line)
{
    (void)line.Command("+++", kEscapeTimeoutMs);
    (void)line.Command("ATH0\r\n", kHangUpTimeoutMs);
}

} // namespace

// --- Telephony lines ------------------------------------------------------------

std::vector<LineDevice> RasService::GetLineDevices()
{
    // Active drivers are listed first, then external modems, and GetLineDeviceConfig indexes into
    // this order.
    std::vector<LineDevice> lines;
    Registry registry;
    if (auto active = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, kActiveDriversKey); active.Ok()) {
        for (const std::wstring& sub : *active) {
            const std::wstring key = std::wstring(kActiveDriversKey) + L"\\" + sub;
            // Under each active driver, "Name" holds the port and "Key" the path of the driver's
            // own key, where the friendly name is read.
            const std::wstring port = TextValue(registry, RegistryRoot::LocalMachine, key, L"Name");
            const std::wstring driver = TextValue(registry, RegistryRoot::LocalMachine, key, L"Key");
            if (port.empty() || driver.empty())
                continue;
            std::wstring name = TextValue(registry, RegistryRoot::LocalMachine, driver, L"FriendlyName");
            if (name.empty())
                name = TextValue(registry, RegistryRoot::LocalMachine, driver + L"\\Unimodem", L"FriendlyName");
            // Drivers with no friendly name in either place are not modems as far as this list
            // goes and are skipped.
            if (!name.empty())
                lines.push_back(LineDevice { name, L"UNIMODEM", { L"comm/datamodem" }, port });
        }
    }
    if (auto external = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, kExternalModemsKey); external.Ok()) {
        for (const std::wstring& sub : *external) {
            const std::wstring key = std::wstring(kExternalModemsKey) + L"\\" + sub;
            const std::wstring port = TextValue(registry, RegistryRoot::LocalMachine, key, L"port");
            const std::wstring name = TextValue(registry, RegistryRoot::LocalMachine, key, L"FriendlyName");
            if (!port.empty() && !name.empty())
                lines.push_back(LineDevice { name, L"UNIMODEM", { L"comm/datamodem" }, port });
        }
    }
    return lines;
}

Result<LineDeviceConfig> RasService::GetLineDeviceConfig(uint32_t device)
{
    // The device list is built anew on each call, so an index is checked against the lines present
    // now.
    if (device >= GetLineDevices().size())
        return Error::FileNotFound;
    return LineDeviceConfig();
}

// --- Phone book -----------------------------------------------------------------

Status RasService::ValidateEntryName(std::wstring_view name)
{
    // Only checks that the entry key can be opened; a key made by other means counts as an
    // existing entry too.
    if (name.empty() || name.find(L'\\') != std::wstring_view::npos)
        return Error::InvalidName;
    Registry registry;
    return registry.OpenKey(RegistryRoot::CurrentUser, EntryKey(name)).Ok() ? Status(Error::AlreadyExists)
                                                                              : Status();
}

Result<RasEntry> RasService::GetEntryProperties(std::wstring_view name)
{
    RasEntry entry;
    // The default entry is answered without touching the registry, so every field keeps the
    // RasEntry defaults.
    if (name.empty())
        return entry; // the default entry
    Registry registry;
    const std::wstring key = EntryKey(name);
    if (!registry.OpenKey(RegistryRoot::CurrentUser, key).Ok())
        return RasError(kRasErrorCannotFindEntry);
    // Absent values fall back to zero or empty, except the protocols and framing, which default to
    // IP and PPP.
    entry.Options = NumberValue(registry, key, L"Options");
    entry.LocalPhoneNumber = TextValue(registry, RegistryRoot::CurrentUser, key, L"LocalPhoneNumber");
    entry.IpAddress = WideToUtf8(TextValue(registry, RegistryRoot::CurrentUser, key, L"IpAddr"));
    entry.DnsAddress = WideToUtf8(TextValue(registry, RegistryRoot::CurrentUser, key, L"DnsAddr"));
    entry.DnsAddressAlt = WideToUtf8(TextValue(registry, RegistryRoot::CurrentUser, key, L"DnsAddrAlt"));
    entry.NetProtocols = NumberValue(registry, key, L"NetProtocols", kRasProtocolIp);
    entry.FramingProtocol = NumberValue(registry, key, L"FramingProtocol", kRasFramingPpp);
    entry.DeviceType = TextValue(registry, RegistryRoot::CurrentUser, key, L"DeviceType");
    entry.DeviceName = TextValue(registry, RegistryRoot::CurrentUser, key, L"DeviceName");
    return entry;
}

Status RasService::SetEntryProperties(std::wstring_view name, const RasEntry& entry, const LineDeviceConfig& config)
{
    if (name.empty() || name.find(L'\\') != std::wstring_view::npos)
        return Error::InvalidName;
    Registry registry;
    const std::wstring key = EntryKey(name);
    // Every write in the list runs, in order, before any result is checked, so a failed write does
    // not stop the later ones; the first failure is answered.
    const Status steps[] = {
        SetNumber(registry, key, L"Options", entry.Options),
        SetText(registry, key, L"LocalPhoneNumber", entry.LocalPhoneNumber),
        SetText(registry, key, L"IpAddr", Utf8ToWide(entry.IpAddress)),
        SetText(registry, key, L"DnsAddr", Utf8ToWide(entry.DnsAddress)),
        SetText(registry, key, L"DnsAddrAlt", Utf8ToWide(entry.DnsAddressAlt)),
        SetNumber(registry, key, L"NetProtocols", entry.NetProtocols),
        SetNumber(registry, key, L"FramingProtocol", entry.FramingProtocol),
        SetText(registry, key, L"DeviceType", entry.DeviceType),
        SetText(registry, key, L"DeviceName", entry.DeviceName),
        SetText(registry, key, L"DevCfgInit", AnsiToWide(config.InitText)),
        SetNumber(registry, key, L"DevCfgSpeed", config.Speed),
        SetNumber(registry, key, L"DevCfgTimeout", config.TimeoutSeconds),
        SetNumber(registry, key, L"DevCfgOptions", config.Options),
    };
    for (const Status& step : steps) {
        if (!step.Ok())
            return step;
    }
    return {};
}

Result<LineDeviceConfig> RasService::GetEntryDeviceConfig(std::wstring_view name)
{
    Registry registry;
    const std::wstring key = EntryKey(name);
    // An empty name would open the phone-book key itself, so it is rejected before the lookup can
    // succeed.
    if (name.empty() || !registry.OpenKey(RegistryRoot::CurrentUser, key).Ok())
        return RasError(kRasErrorCannotFindEntry);
    LineDeviceConfig config;
    config.InitText = WideToAnsi(TextValue(registry, RegistryRoot::CurrentUser, key, L"DevCfgInit"));
    config.Speed = NumberValue(registry, key, L"DevCfgSpeed");
    config.TimeoutSeconds = NumberValue(registry, key, L"DevCfgTimeout");
    config.Options = NumberValue(registry, key, L"DevCfgOptions");
    return config;
}

Status RasService::SetEntryDialParams(const RasDialParams& params)
{
    Registry registry;
    const std::wstring key = EntryKey(params.EntryName);
    // Writes into an existing entry only; the dial parameters never create one.
    if (params.EntryName.empty() || !registry.OpenKey(RegistryRoot::CurrentUser, key).Ok())
        return RasError(kRasErrorCannotFindEntry);
    if (Status user = SetText(registry, key, L"User", params.UserName); !user.Ok())
        return user;
    return SetText(registry, key, L"Password", params.Password);
}

Result<RasDialParams> RasService::GetEntryDialParams(std::wstring_view name)
{
    Registry registry;
    const std::wstring key = EntryKey(name);
    if (name.empty() || !registry.OpenKey(RegistryRoot::CurrentUser, key).Ok())
        return RasError(kRasErrorCannotFindEntry);
    return RasDialParams { std::wstring(name), TextValue(registry, RegistryRoot::CurrentUser, key, L"User"),
        TextValue(registry, RegistryRoot::CurrentUser, key, L"Password") };
}

Status RasService::DeleteEntry(std::wstring_view name)
{
    Registry registry;
    const std::wstring key = EntryKey(name);
    if (name.empty() || !registry.OpenKey(RegistryRoot::CurrentUser, key).Ok())
        return RasError(kRasErrorCannotFindEntry);
    // Answers the registry's own status, so a failed delete is not reported as a missing entry.
    return registry.DeleteKey(RegistryRoot::CurrentUser, key);
}

// --- Dialling -------------------------------------------------------------------

namespace {

// The dial of one connection, on the caller's thread or the connection's
// own. Answers 0 once the connection is up, else the dial's error.
uint32_t RunDial(RasService& service, uint64_t handle, const std::shared_ptr<Connection>& connection,
    const RasEntry& entry, const LineDeviceConfig& config, const RasDialNotifier& notifier)
{
    // Each state change stores State and Error under the lock, then calls the notifier outside it,
    // so a notifier may call GetConnectStatus without deadlock.
    auto& simulated = Simulated();
    const auto step = [&](uint32_t state, uint32_t error) {
        {
            std::lock_guard lock(simulated.Lock);
            connection->Status.State = state;
            connection->Status.Error = error;
        }
        if (notifier)
            notifier(handle, state, error);
    };
    // Takes the line out under the lock and clears DiallingPort, then closes the line outside the
    // lock before reporting kRasStateDisconnected with the error.
    const auto fail = [&](uint32_t error) {
        std::unique_ptr<ModemLine> line;
        {
            std::lock_guard lock(simulated.Lock);
            line = std::move(connection->Line);
            connection->DiallingPort = nullptr;
        }
        line.reset();
        step(kRasStateDisconnected, error);
        return error;
    };

    step(kRasStateOpenPort, 0);
    std::wstring port;
    // The entry names its line by friendly name; the first line with that name gives the port.
    for (const LineDevice& device : service.GetLineDevices()) {
        if (device.Name == entry.DeviceName) {
            port = device.Port;
            break;
        }
    }
    if (port.empty())
        return fail(kRasErrorPortNotAvailable);
    auto opened = ModemLine::Open(port, config.Speed);
    if (!opened.Ok())
        return fail(kRasErrorPortNotAvailable);
    ModemLine* line = opened->get();
    {
        std::lock_guard lock(simulated.Lock);
        // Either HangUp ran before this point and the dial stops here, or the port is stored and
        // HangUp's later look cancels it; the shared lock rules out a port HangUp cannot see.
        if (connection->HungUp)
            return fail(kRasErrorUserDisconnection);
        connection->Line = std::move(*opened);
        connection->DiallingPort = &line->GetPort();
    }
    step(kRasStatePortOpened, 0);
    // A direct line skips the whole AT exchange and counts as connected once its port is open.
    if (entry.DeviceType != L"direct") {
        step(kRasStateConnectDevice, 0);
        if (!config.InitText.empty()
            && line->Command("AT" + config.InitText + "\r\n", kInitTimeoutMs).Reply != ModemReply::Success)
            return fail(kRasErrorFromDevice);
        // With TimeoutSeconds 30 the wait is 31000 ms; with 0 it is 121000 ms.
        const uint32_t timeoutMs
            = (config.TimeoutSeconds != 0 ? config.TimeoutSeconds * 1000 : kDefaultDialTimeoutMs) + kCarrierGraceMs;
        const DialAnswer dialled = line->Dial("ATDT" + WideToAnsi(entry.LocalPhoneNumber) + "\r\n", timeoutMs);
        if (dialled.Result != DialResult::Connect)
            return fail(line->GetPort().IsCancelled() ? kRasErrorUserDisconnection : DialError(dialled.Result));
    }
    step(kRasStateDeviceConnected, 0);
    step(kRasStateAllDevicesConnected, 0);
    // The PPP session: authentication and the IP projection are simulated.
    step(kRasStateAuthenticate, 0);
    step(kRasStateAuthenticated, 0);
    {
        std::lock_guard lock(simulated.Lock);
        if (connection->HungUp)
            return kRasErrorUserDisconnection;
        connection->DiallingPort = nullptr;
        // The entry's address is used only when the option is set and an address is given;
        // otherwise the handle decides it.
        connection->Projection.LocalAddress
            = (entry.Options & kRasOptionSpecificIpAddress) && !entry.IpAddress.empty() ? entry.IpAddress
                                                                                      : AssignedAddress(handle);
        connection->Projection.ServerAddress = "10.64.64.1";
    }
    step(kRasStateConnected, 0);
    return 0;
}

} // namespace

Result<uint64_t> RasService::DialEntry(std::wstring_view name, RasDialNotifier notifier)
{
    auto entry = GetEntryProperties(name);
    // GetEntryProperties accepts an empty name as the default entry, so the name is checked here
    // as well.
    if (!entry.Ok() || name.empty())
        return RasError(kRasErrorCannotFindEntry);
    auto config = GetEntryDeviceConfig(name);
    if (!config.Ok())
        return config.GetError();
    auto& simulated = Simulated();
    auto connection = std::make_shared<Connection>();
    connection->EntryName = name;
    connection->Status.DeviceType = entry->DeviceType;
    connection->Status.DeviceName = entry->DeviceName;
    uint64_t handle = 0;
    {
        std::lock_guard lock(simulated.Lock);
        handle = simulated.NextHandle++;
        simulated.Active.emplace(handle, connection);
    }
    // A synchronous dial that fails removes its handle again, so the caller never sees it; the
    // threaded form leaves it for HangUp.
    if (!notifier) {
        const uint32_t error = RunDial(*this, handle, connection, *entry, *config, nullptr);
        if (error == 0)
            return handle;
        std::lock_guard lock(simulated.Lock);
        simulated.Active.erase(handle);
        return RasError(error);
    }
    // The thread holds the connection; HangUp joins it.
    std::lock_guard lock(simulated.Lock);
    // Holding the lock while the thread starts makes its first state change wait until Dialler is
    // assigned; the lambda copies the entry and configuration, which outlive this call.
    connection->Dialler = std::thread([this, handle, connection, entry = *entry, config = *config,
                                          notifier = std::move(notifier)] {
        (void)RunDial(*this, handle, connection, entry, config, notifier);
    });
    return handle;
}

Result<RasConnectStatus> RasService::GetConnectStatus(uint64_t handle)
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    const auto found = simulated.Active.find(handle);
    if (found == simulated.Active.end())
        return Error::InvalidHandle;
    // Answers a copy taken under the lock, so the dial thread can go on changing the live status.
    return found->second->Status;
}

Result<std::vector<RasConnection>> RasService::EnumConnections()
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    std::vector<RasConnection> connections;
    connections.reserve(simulated.Active.size());
    // The map is ordered by handle, and handles only grow, so the list comes oldest first.
    for (const auto& [handle, active] : simulated.Active)
        connections.push_back(RasConnection { handle, active->EntryName });
    return connections;
}

Status RasService::HangUp(uint64_t handle)
{
    auto& simulated = Simulated();
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(simulated.Lock);
        const auto found = simulated.Active.find(handle);
        if (found == simulated.Active.end())
            return Error::InvalidHandle;
        connection = found->second;
        // Erased before the dial is stopped, so the handle is invalid at once to every other
        // caller.
        simulated.Active.erase(found);
        connection->HungUp = true;
        // A dial still waiting for the modem stops at once.
        if (connection->DiallingPort != nullptr)
            connection->DiallingPort->Cancel();
    }
    // Joined outside the lock, because the dial thread's remaining steps take the lock themselves.
    if (connection->Dialler.joinable())
        connection->Dialler.join();
    std::unique_ptr<ModemLine> line;
    {
        std::lock_guard lock(simulated.Lock);
        line = std::move(connection->Line);
        // Set after the join, so a state the dial thread stored on its way out cannot overwrite
        // it.
        connection->Status.State = kRasStateDisconnected;
    }
    // A modem goes back to command mode and hangs up; a direct line is
    // only closed.
    if (line && !line->GetPort().IsCancelled() && connection->Status.DeviceType != L"direct")
        HangUpLine(*line);
    return {};
}

Result<RasIpProjection> RasService::GetIpProjection(uint64_t handle)
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    const auto found = simulated.Active.find(handle);
    if (found == simulated.Active.end())
        return Error::InvalidHandle;
    if (found->second->Projection.LocalAddress.empty())
        return Error::NotSupported;
    return found->second->Projection;
}

uint64_t RasService::Dial(std::wstring_view entryName, const RasIpProjection& projection)
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    // Such a connection has no line and no dial thread, so HangUp only removes it and
    // GetRasAdapters never lists it.
    const uint64_t handle = simulated.NextHandle++;
    auto connection = std::make_shared<Connection>();
    connection->EntryName = entryName;
    connection->Projection = projection;
    connection->Status.State = kRasStateConnected;
    simulated.Active.emplace(handle, std::move(connection));
    return handle;
}

void RasService::HangUpAll()
{
    // The handles are copied first because HangUp takes the lock and joins threads; a handle
    // another caller hung up meanwhile gives InvalidHandle, which is ignored.
    std::vector<uint64_t> handles;
    {
        auto& simulated = Simulated();
        std::lock_guard lock(simulated.Lock);
        for (const auto& [handle, active] : simulated.Active)
            handles.push_back(handle);
    }
    for (const uint64_t handle : handles)
        (void)HangUp(handle);
}

// --- Waiting for a dial ----------------------------------------------------------

struct RasDialWait::Shared {
    std::mutex Lock;
    std::deque<uint32_t> States; // guarded by Lock
    // Auto reset: each Set wakes one Wait, and a Set with no waiter stays until the next Wait.
    Event Told { ResetMode::Auto }; // set after each state is queued
};

RasDialWait::RasDialWait()
    : m_shared(std::make_shared<Shared>())
{
}

RasDialNotifier RasDialWait::Notifier() const
{
    // Holds the shared state by shared_ptr, so the notifier keeps queueing after the RasDialWait
    // is gone.
    return [shared = m_shared](uint64_t, uint32_t state, uint32_t) {
        {
            std::lock_guard lock(shared->Lock);
            shared->States.push_back(state);
        }
        shared->Told.Set();
    };
}

std::optional<uint32_t> RasDialWait::WaitNext(uint64_t deadlineMs)
{
    for (;;) {
        {
            std::lock_guard lock(m_shared->Lock);
            if (!m_shared->States.empty()) {
                const uint32_t state = m_shared->States.front();
                m_shared->States.pop_front();
                return state;
            }
        }
        // A state queued after the look above has set the event: the wait
        // returns at once and the next look finds it.
        const uint64_t now = ClockNowMs();
        if (now >= deadlineMs)
            return std::nullopt;
        // With deadlineMs 5000 and now 1000 it waits up to 4000 ms; long waits are clamped to
        // 0x7FFFFFFF ms and the loop waits again.
        const uint64_t remaining = deadlineMs - now;
        (void)m_shared->Told.Wait(static_cast<uint32_t>(std::min<uint64_t>(remaining, 0x7FFFFFFF)));
    }
}

std::vector<NetAdapter> GetRasAdapters()
{
    std::vector<NetAdapter> adapters;
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    for (const auto& [handle, active] : simulated.Active) {
        // Only connections with a line and an address show, which leaves out the ones Dial put up.
        if (active->Status.State == kRasStateConnected && active->Line
            && !active->Projection.LocalAddress.empty())
            adapters.push_back(NetAdapter { WideToUtf8(active->EntryName), kAdapterTypePpp,
                { active->Projection.LocalAddress }, active->Projection.ServerAddress, { "255.255.255.255" } });
    }
    return adapters;
}

RasService& GetRasService()
{
    RasService* service = g_service.load();
    // The pointer is read once, so a concurrent SetRasService cannot give a mix of the two
    // services.
    return service ? *service : DefaultService();
}

void SetRasService(RasService* service)
{
    g_service.store(service);
}

} // namespace Platform
