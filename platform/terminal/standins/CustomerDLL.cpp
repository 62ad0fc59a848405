// Stand-in for the Bluetooth stack's customer library ("CustomerDLL.dll"):
// the local radio's address, and the serial services and connections of the
// remote device in range (platform/terminal/BluetoothStackApi.h).
//
// The simulated terminal's Bluetooth radio sits on the WLAN module, so its
// address is the profile's WLAN MAC with the last byte one higher. The stack
// must be initialised (BTPInitAPI) before the radio answers; it counts its
// users.
//
// The remote device is the one the simulator has in range (veksim bluetooth
// peer) while the radio is on; it offers one serial service on channel 1.
// A connection to it is a line of the simulated terminal on its own port
// (COM6: for the first connection, then COM7: ...), carried to the far end
// set with `veksim link bluetooth HOST:PORT` (platform/terminal/
// SimulatedLine.h): without a far end no connection is made. The line going
// (the peer ends its connection, the radio goes off, the device leaves the
// range) is reported through the connection's callback, on the line's own
// thread.
//
// For tests, BTPSimHangInit makes the stack hang in BTPInitAPI until
// BTPCloseAPI is called, as a stack whose radio does not answer.
#include "StandIn.h"

#include "platform/terminal/BluetoothStackApi.h"
#include "platform/terminal/SimulatedLine.h"
#include "platform/terminal/TerminalProfile.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
constexpr int32_t kSucceeded = 1;
constexpr int32_t kFailed = 0;
constexpr size_t kAddressBytes = 6;
constexpr uint8_t kSerialChannel = 1;
constexpr uint32_t kFirstPortNumber = 6;

struct Connection {
    uint8_t Address[kAddressBytes] = {};
    uint8_t Channel = 0;
    uint32_t PortNumber = 0;
    BtpConnectionCallback Callback = nullptr;
    void* Context = nullptr;
    bool Connected = false;
    std::unique_ptr<Platform::SimulatedLine> Line;
};

std::mutex g_lock;
int g_users = 0;                                 // guarded by g_lock
BtpHandle g_nextHandle = 1;                      // guarded by g_lock
std::map<BtpHandle, Connection> g_connections;   // guarded by g_lock
std::map<BtpHandle, std::vector<BtpServiceRecord>> g_serviceSearches;       // guarded by g_lock
std::map<BtpHandle, std::vector<BtpConnectionRecord>> g_connectionSearches; // guarded by g_lock

// The printed form ("00:11:22:33:44:55") of an address in the stack's order.
std::string Printed(const uint8_t* address)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[5], address[4], address[3],
        address[2], address[1], address[0]);
    return text;
}

// The remote device of that address is in range (the radio on).
bool InRange(const std::shared_ptr<Platform::SimulatorControl>& control, const std::string& printed)
{
    if (!control || !control->IsBluetoothRadioOn())
        return false;
    std::string peer = control->GetBluetoothPeer();
    std::string digits;
    for (char c : peer) {
        if (c != ':' && c != '-' && c != '.')
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string wanted;
    for (char c : printed) {
        if (c != ':')
            wanted += c;
    }
    return !digits.empty() && digits == wanted;
}

bool Initialised()
{
    std::lock_guard guard(g_lock);
    return g_users > 0;
}

// Tells a connection's callback its state, outside the lock.
void Report(BtpHandle handle)
{
    BtpConnectionCallback callback = nullptr;
    void* context = nullptr;
    int32_t connected = 0;
    uint32_t port = 0;
    {
        std::lock_guard guard(g_lock);
        auto found = g_connections.find(handle);
        if (found == g_connections.end() || found->second.Callback == nullptr)
            return;
        callback = found->second.Callback;
        context = found->second.Context;
        connected = found->second.Connected ? 1 : 0;
        port = found->second.Connected ? found->second.PortNumber : 0;
    }
    callback(context, handle, connected, port);
}

} // namespace

// A stack that hangs in its initialisation (BTPSimHangInit): BTPInitAPI
// waits until BTPCloseAPI gives up on it, then fails.
std::condition_variable g_hangEnded;
bool g_hangInit = false;  // guarded by g_lock
int g_hanging = 0;        // initialisations waiting; guarded by g_lock
uint64_t g_closes = 0;    // BTPCloseAPI calls; guarded by g_lock

STANDIN_EXPORT int32_t BTPInitAPI()
{
    std::unique_lock guard(g_lock);
    if (g_hangInit) {
        const uint64_t closes = g_closes;
        ++g_hanging;
        g_hangEnded.wait(guard, [&] { return g_closes != closes || !g_hangInit; });
        --g_hanging;
        return kFailed;
    }
    ++g_users;
    return kSucceeded;
}

// For tests of programs that guard against a hanging stack: on 1, the next
// initialisations hang until BTPCloseAPI is called; 0 ends that and lets
// the waiting ones fail; -1 only asks. Answers how many initialisations wait.
STANDIN_EXPORT int32_t BTPSimHangInit(int32_t on)
{
    std::lock_guard guard(g_lock);
    if (on >= 0) {
        g_hangInit = on != 0;
        g_hangEnded.notify_all();
    }
    return g_hanging;
}

STANDIN_EXPORT int32_t BTPCloseAPI()
{
    std::map<BtpHandle, Connection> gone;
    {
        std::lock_guard guard(g_lock);
        ++g_closes;
        g_hangEnded.notify_all();
        if (g_users == 0)
            return kFailed;
        if (--g_users == 0)
            gone.swap(g_connections); // the last user takes the stack's connections down
    }
    return kSucceeded;
}

// The address in the stack's order: the last byte of the printed form first.
STANDIN_EXPORT int32_t BTPFindLocalDevice(uint8_t* address)
{
    if (address == nullptr || !Initialised())
        return kFailed;
    const Platform::TerminalProfile profile = Platform::TerminalProfile::Load();
    uint8_t printed[kAddressBytes] = {};
    if (profile.WlanMac.size() == kAddressBytes) {
        for (size_t i = 0; i < kAddressBytes; ++i)
            printed[i] = profile.WlanMac[i];
    }
    printed[kAddressBytes - 1] = static_cast<uint8_t>(printed[kAddressBytes - 1] + 1);
    for (size_t i = 0; i < kAddressBytes; ++i)
        address[i] = printed[kAddressBytes - 1 - i];
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPSetOutgoingPIN(const char* pin, uint32_t length)
{
    return pin != nullptr && length <= 16 && Initialised() ? kSucceeded : kFailed;
}

STANDIN_EXPORT int32_t BTPSetIncomingPIN(const char* pin, uint32_t length)
{
    return BTPSetOutgoingPIN(pin, length);
}

// The simulated remote device asks for no authentication.
STANDIN_EXPORT int32_t BTPSetAuthenticationCallback(BtpAuthenticationCallback, void*)
{
    return Initialised() ? kSucceeded : kFailed;
}

STANDIN_EXPORT int32_t BTPFindFirstService(const uint8_t* address, BtpServiceRecord* record, BtpHandle* search)
{
    if (address == nullptr || record == nullptr || search == nullptr || !Initialised()
        || !InRange(StandIn::Simulator(), Printed(address)))
        return kFailed;
    BtpServiceRecord service {};
    std::memcpy(service.Address, address, kAddressBytes);
    service.Channel = kSerialChannel;
    service.ServiceClass = kBtpSerialPortClass;
    std::strcpy(service.Name, "Serial Port");
    *record = service;
    std::lock_guard guard(g_lock);
    *search = g_nextHandle++;
    g_serviceSearches[*search] = {};
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPFindNextService(BtpHandle search, BtpServiceRecord* record)
{
    std::lock_guard guard(g_lock);
    auto found = g_serviceSearches.find(search);
    if (record == nullptr || found == g_serviceSearches.end() || found->second.empty())
        return kFailed;
    *record = found->second.back();
    found->second.pop_back();
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPFindServiceClose(BtpHandle search)
{
    std::lock_guard guard(g_lock);
    return g_serviceSearches.erase(search) != 0 ? kSucceeded : kFailed;
}

STANDIN_EXPORT int32_t BTPCreateConnection(
    const uint8_t* address, uint32_t kind, const wchar_t*, uint32_t channel, BtpHandle* connection)
{
    auto control = StandIn::Simulator();
    if (address == nullptr || connection == nullptr || kind != kBtpConnectSerialPort || channel != kSerialChannel
        || !Initialised())
        return kFailed;
    const std::string printed = Printed(address);
    if (!InRange(control, printed))
        return kFailed;
    BtpHandle handle = 0;
    uint32_t port = 0;
    {
        std::lock_guard guard(g_lock);
        handle = g_nextHandle++;
        port = kFirstPortNumber + static_cast<uint32_t>(g_connections.size());
    }
    const std::wstring portName = L"COM" + std::to_wstring(port) + L":";
    auto line = Platform::SimulatedLine::Open(portName, "bluetooth",
        [control, printed] { return InRange(control, printed); },
        [handle] {
            {
                std::lock_guard guard(g_lock);
                auto found = g_connections.find(handle);
                if (found == g_connections.end())
                    return;
                found->second.Connected = false;
            }
            Report(handle);
        });
    if (!line)
        return kFailed;
    Connection made;
    std::memcpy(made.Address, address, kAddressBytes);
    made.Channel = static_cast<uint8_t>(channel);
    made.PortNumber = port;
    made.Connected = true;
    made.Line = std::move(line.Value());
    std::lock_guard guard(g_lock);
    g_connections[handle] = std::move(made);
    *connection = handle;
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPDeleteConnection(BtpHandle connection)
{
    std::unique_ptr<Platform::SimulatedLine> line; // ended outside the lock: its thread may want it
    {
        std::lock_guard guard(g_lock);
        auto found = g_connections.find(connection);
        if (found == g_connections.end())
            return kFailed;
        line = std::move(found->second.Line);
        g_connections.erase(found);
    }
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPSetConnectionCallback(BtpHandle connection, BtpConnectionCallback callback, void* context)
{
    {
        std::lock_guard guard(g_lock);
        auto found = g_connections.find(connection);
        if (found == g_connections.end())
            return kFailed;
        found->second.Callback = callback;
        found->second.Context = context;
    }
    Report(connection); // the state as it stands
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPFindFirstConnection(BtpConnectionRecord* record, BtpHandle* search)
{
    if (record == nullptr || search == nullptr)
        return kFailed;
    std::lock_guard guard(g_lock);
    if (g_users == 0 || g_connections.empty())
        return kFailed;
    std::vector<BtpConnectionRecord> records;
    for (const auto& [handle, connection] : g_connections) {
        BtpConnectionRecord entry {};
        std::memcpy(entry.Address, connection.Address, kAddressBytes);
        entry.Channel = connection.Channel;
        entry.Connection = handle;
        entry.PortNumber = connection.Connected ? connection.PortNumber : 0;
        records.insert(records.begin(), entry);
    }
    *record = records.back();
    records.pop_back();
    *search = g_nextHandle++;
    g_connectionSearches[*search] = std::move(records);
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPFindNextConnection(BtpHandle search, BtpConnectionRecord* record)
{
    std::lock_guard guard(g_lock);
    auto found = g_connectionSearches.find(search);
    if (record == nullptr || found == g_connectionSearches.end() || found->second.empty())
        return kFailed;
    *record = found->second.back();
    found->second.pop_back();
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPFindConnectionClose(BtpHandle search)
{
    std::lock_guard guard(g_lock);
    return g_connectionSearches.erase(search) != 0 ? kSucceeded : kFailed;
}
