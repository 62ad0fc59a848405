/*
 * Drives one Bluetooth peer through the terminal's stack. Open binds the scanning service and the
 * stack, hands the radio to the stack and sets the PIN; the first Send or Receive then finds the
 * peer's services and opens the virtual port the stack makes for one of them. The stack's
 * callbacks reach a device only through a locked map from id to live device, filled by the
 * constructor and emptied by the destructor. A one-shot guard timer may close the stack's API
 * while Open runs, a blink thread follows m_blinkEvent, and a library-wide clock spaces the writes
 * of all devices.
 */
#include "bluetooth/TBriskoExp.h"

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include "platform/terminal/CoreApi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace VekAgent {

namespace {

constexpr uint32_t kAdcChannel = 1;
constexpr uint32_t kRadioAttribute = 676;
constexpr uint32_t kModeChangeMs = 10000;
constexpr size_t kMaxServices = 256;
constexpr uint32_t kConnectWaitMs = 1000;
constexpr uint32_t kSettleWaitMs = 1500;
constexpr uint32_t kRetryPauseMs = 500;
constexpr uint32_t kBlinkMs = 200;
// Open writes a value under this key only when it first binds the stack.
constexpr wchar_t kStackSettingsKey[] = L"SOFTWARE\\Stonestreet One\\BTExplorer\\Device Settings";

// The devices alive, by id: the stack's callbacks find theirs here.
std::mutex g_devicesLock;
// Keyed by m_id, so a callback whose context outlives its device finds nothing.
std::map<uintptr_t, TBriskoExp*> g_devices; // guarded by g_devicesLock
uintptr_t g_nextId = 1;                      // guarded by g_devicesLock

// When the last write of the library ended, on the one clock.
std::atomic<uint64_t> g_lastWriteMs { 0 };

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

uint8_t HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return static_cast<uint8_t>(c - L'0');
    // Letters are folded to lower case by bit 0x20: 'B' (0x42) becomes 'b', and 'b' - 'a' + 10
    // gives 11.
    return static_cast<uint8_t>((c | 0x20) - L'a' + 10);
}

// Keeps only the low byte of each wide character, after cutting the text to limit characters.
std::string Narrow(std::wstring_view text, size_t limit)
{
    std::string out;
    for (wchar_t c : text.substr(0, std::min(text.size(), limit)))
        out += static_cast<char>(c & 0xFF);
    return out;
}

} // namespace

struct TBriskoExp::Stack : BluetoothStackCalls {
    Platform::Library Module;

    // The stack with every entry point, or null.
    static std::unique_ptr<Stack> Bind()
    {
        auto loaded = Platform::Library::Load(L"CustomerDLL.dll");
        if (!loaded)
            return nullptr;
        auto stack = std::make_unique<Stack>();
        stack->Module = std::move(loaded.Value());
        return stack->BindAll(stack->Module) ? std::move(stack) : nullptr;
    }
};

struct TBriskoExp::AdcService {
    Platform::Library Module;
    AdcOpenFunction Open = nullptr;
    AdcAttributeGetFunction AttributeGet = nullptr;
    AdcAttributeSetFunction AttributeStore = nullptr;
    AdcCloseFunction CloseSession = nullptr;

    static std::unique_ptr<AdcService> Bind()
    {
        auto loaded = Platform::Library::Load(L"ADCSVCAPI.dll");
        if (!loaded)
            return nullptr;
        auto service = std::make_unique<AdcService>();
        service->Module = std::move(loaded.Value());
        auto open = service->Module.GetFunction("ADCAPI_Open");
        auto get = service->Module.GetFunction("ADCAPI_AttributeGet");
        auto store = service->Module.GetFunction("ADCAPI_AttributeStore");
        auto close = service->Module.GetFunction("ADCAPI_Close");
        if (!open || !get || !store || !close)
            return nullptr;
        service->Open = reinterpret_cast<AdcOpenFunction>(open.Value());
        service->AttributeGet = reinterpret_cast<AdcAttributeGetFunction>(get.Value());
        service->AttributeStore = reinterpret_cast<AdcAttributeSetFunction>(store.Value());
        service->CloseSession = reinterpret_cast<AdcCloseFunction>(close.Value());
        return service;
    }
};

TBriskoExp::TBriskoExp(std::wstring_view name, std::wstring_view settings)
    : TDeviceSerial(name, L"COM4:", nullptr)
    , m_addressText(ParseAddress(settings))
    , m_pin(ParsePin(settings))
{
    // Pairs of digits fill m_address from its end: "001122334455" gives m_address[5] = 0x00 and
    // m_address[0] = 0x55. An invalid address skips the loop, and Open refuses the device.
    for (size_t i = 0; i < 6 && m_addressText.size() == 12; ++i)
        m_address[5 - i] = static_cast<uint8_t>(HexValue(m_addressText[2 * i]) << 4 | HexValue(m_addressText[2 * i + 1]));
    // If the event cannot be made, m_pairEvent stays null and every wait on it is skipped.
    auto pair = Platform::NamedEvent::Create("VekBTExpPair", Platform::ResetMode::Manual, false);
    if (pair)
        m_pairEvent = std::move(pair.Value());
    {
        std::lock_guard guard(g_devicesLock);
        m_id = g_nextId++;
        g_devices[m_id] = this;
    }
    // The blink thread lives as long as the device and stays idle until m_blinkEvent is set.
    m_blinkThread = std::thread([this] { Blink(); });
}

TBriskoExp::~TBriskoExp()
{
    (void)TBriskoExp::Close();
    {
        // Close has already dropped the port, the stack's API and the session. Erasing under
        // g_devicesLock means no callback reaches the device from here on.
        std::lock_guard guard(g_devicesLock);
        g_devices.erase(m_id);
    }
    m_stopEvent.Set();
    m_blinkEvent.Reset();
    if (m_blinkThread.joinable())
        m_blinkThread.join();
    m_guard.reset();
}

std::wstring TBriskoExp::ParseAddress(std::wstring_view settings)
{
    // Only the text up to the first ";" counts. A 17-character field drops its separators, so
    // "00:11:22:33:44:55" leaves "001122334455". A 12-character field keeps every character and
    // must already be all digits.
    std::wstring_view field = settings.substr(0, settings.find(L';'));
    if (field.size() != 12 && field.size() != 17)
        return {};
    std::wstring digits;
    for (wchar_t c : field) {
        if (field.size() == 17 && (c == L'-' || c == L'.' || c == L':'))
            continue;
        digits += c;
    }
    if (digits.size() != 12 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return {};
    return digits;
}

std::wstring TBriskoExp::ParsePin(std::wstring_view settings)
{
    const size_t semicolon = settings.find(L';');
    if (semicolon == std::wstring_view::npos)
        return kDefaultPin;
    std::wstring_view field = settings.substr(semicolon + 1);
    field = field.substr(0, field.find(L';'));
    if (field.empty())
        return kDefaultPin;
    // Second field only: "001122334455;1234;x" gives "1234". No ";" or an empty field gives
    // kDefaultPin, and longer PINs are cut to 16 characters.
    return std::wstring(field.substr(0, 16));
}

std::wstring TBriskoExp::PortNameOf(uint32_t portNumber)
{
    if (portNumber <= 9)
        return L"COM" + std::to_wstring(portNumber) + L":";
    return L"\\$device\\COM" + std::to_wstring(portNumber);
}

void TBriskoExp::Blink()
{
    Platform::Library core;
    using SetLed = int32_t (*)(uint32_t, const CoreLedSettings*);
    SetLed setLed = nullptr;
    if (auto loaded = Platform::Library::Load(L"coredll.dll")) {
        core = std::move(loaded.Value());
        if (auto found = core.GetFunction("NLedSetDevice"))
            setLed = reinterpret_cast<SetLed>(found.Value());
    }
    auto led = [&](uint32_t state) {
        if (setLed) {
            CoreLedSettings settings { 0, state, 0, 0, 0, 1, 1 };
            (void)setLed(2, &settings);
        }
    };
    bool on = false;
    // While m_blinkEvent is set, each 200 ms tick flips the LED, so it is on for 200 ms and off
    // for 200 ms. Once the event is cleared, the LED is switched off once and left off.
    while (m_stopEvent.Wait(kBlinkMs) == Platform::WaitResult::Timeout) {
        if (m_blinkEvent.IsSet()) {
            on = !on;
            led(on ? 1 : 0);
        } else if (on) {
            on = false;
            led(0);
        }
    }
    led(0);
}

void TBriskoExp::CloseStackApi()
{
    // exchange makes the API close at most once when the guard timer and Close race; the guard
    // clears m_stackOpen itself before it calls the stack.
    if (m_stackOpen.exchange(false) && m_stack)
        (void)m_stack->CloseApi();
}

bool TBriskoExp::Open(const wchar_t*)
{
    std::lock_guard guard(m_lock);
    if (m_addressText.empty())
        return false;
    if (m_open)
        return true;
    // Resetting the close event lets a Receive after this Open wait its full pause again.
    m_closeEvent.Reset();
    const bool opened = OpenLocked();
    // Whatever OpenLocked returned, the blinking stops and m_opening is cleared, so a guard tick
    // that comes late closes nothing.
    m_blinkEvent.Reset();
    m_opening = false;
    m_guard.reset(); // the guard is killed
    return opened;
}

bool TBriskoExp::OpenLocked()
{
    // The service is bound once and kept across Close and Open; only the session belongs to one
    // Open.
    if (!m_adc)
        m_adc = AdcService::Bind();
    if (!m_adc)
        return false;
    m_adcSession = m_adc->Open(kAdcChannel, "VEKDeviceBluetooth");
    if (m_adcSession == 0)
        return false;
    m_blinkEvent.Set();
    // Undoes the stack's API, the initialised flag and the session, so the next Open starts again
    // from the radio step.
    auto fail = [&] {
        CloseStackApi();
        m_initialised = false;
        (void)m_adc->CloseSession(m_adcSession);
        m_adcSession = 0;
        return false;
    };
    // The radio belongs to the stack once attribute 676 is 1; the service
    // needs time to hand it over.
    char type = 0;
    uint8_t radio = 0;
    uint32_t length = 0;
    if (m_adc->AttributeGet(m_adcSession, kRadioAttribute, &type, &radio, 1, &length) != 0)
        return fail();
    // A reply that is not one byte long skips the switch, and a radio already at 1 skips the 10 s
    // wait.
    if (length == 1 && radio != 1) {
        const uint8_t on = 1;
        if (m_adc->AttributeStore(m_adcSession, kRadioAttribute, &on, 1) != 0)
            return fail();
        Platform::Sleep(kModeChangeMs);
    }
    m_opening = true;
    // m_closeApi stays null until the stack is first bound, so a guard that fires during Bind
    // closes nothing. Once it has fired, m_stackOpen is false and the PIN step below fails the
    // Open.
    auto guard = Platform::Timer::Start(kGuardMs, Platform::Timer::Kind::OneShot, [this] {
        // A stack that hangs lets Open go once its API is closed.
        BtpCloseFunction close = m_closeApi.load();
        if (m_opening && close) {
            m_stackOpen = false;
            (void)close();
        }
    });
    if (guard)
        m_guard = std::move(guard.Value());
    if (!m_stack) {
        m_stack = Stack::Bind();
        if (!m_stack)
            return fail();
        m_closeApi = m_stack->CloseApi;
        // This runs only at the first bind; later Opens reuse the stack and skip the registry
        // write.
        Platform::RegistryValue off;
        off.Type = Platform::RegistryType::Number;
        off.Number = 0;
        Platform::Registry registry;
        (void)registry.SetValue(
            Platform::RegistryRoot::LocalMachine, kStackSettingsKey, L"EncryptAllOutgoingConnections", off);
    }
    if (!m_stackOpen) {
        if (m_stack->Init() != 1)
            return fail();
        m_initialised = true;
        m_stackOpen = true;
    }
    const std::string pin = Narrow(m_pin, 16);
    // m_stackOpen is read again because the guard may have closed the API during Init.
    if (!m_stackOpen || m_stack->SetOutgoingPin(pin.c_str(), static_cast<uint32_t>(pin.size())) != 1)
        return fail();
    m_open = true;
    return true;
}

void TBriskoExp::CleanUp()
{
    // The port closes before the connection is deleted. Clearing m_portNumber means TryService
    // sees only a port reported after this.
    TDeviceSerial::Close();
    if (m_connection != 0 && m_stack)
        (void)m_stack->DeleteConnection(m_connection);
    m_connection = 0;
    m_portNumber = 0;
    if (m_pairEvent)
        m_pairEvent->Reset();
    m_connected = false;
}

bool TBriskoExp::Close()
{
    std::lock_guard guard(m_lock);
    if (m_addressText.empty())
        return false;
    if (!m_open)
        return true;
    m_open = false;
    m_closeEvent.Set();
    CleanUp();
    // A connect callback that arrives during the 1.5 s wait sets the event again; the second
    // CleanUp closes that late port and connection.
    if (m_pairEvent && m_pairEvent->Wait(kSettleWaitMs) == Platform::WaitResult::Signaled)
        CleanUp();
    CloseStackApi();
    m_initialised = false;
    if (m_adc && m_adcSession != 0)
        (void)m_adc->CloseSession(m_adcSession);
    m_adcSession = 0;
    return true;
}

void TBriskoExp::OnConnection(void* context, BtpHandle, int32_t connected, uint32_t portNumber)
{
    std::lock_guard guard(g_devicesLock);
    // The destructor erases under the same lock, so the device found here stays alive until the
    // callback ends.
    auto found = g_devices.find(reinterpret_cast<uintptr_t>(context));
    if (found == g_devices.end())
        return;
    TBriskoExp& device = *found->second;
    // Only the port number and the flags are stored on the stack's thread; TryService opens the
    // port after its wait.
    if (connected != 0) {
        device.m_portNumber = portNumber;
        device.m_connected = true;
        if (device.m_pairEvent)
            device.m_pairEvent->Set();
        return;
    }
    // The link went. The stack's thread must not delete the connection: the
    // port is closed here, the rest waits for the next send or receive.
    device.m_connected = false;
    if (device.m_pairEvent)
        device.m_pairEvent->Reset();
    device.TDeviceSerial::Close();
}

int32_t TBriskoExp::OnAuthentication(void* context, const uint8_t*)
{
    // The stack hands no buffer of its own here: it asks whether the device
    // is there; the PIN went with SetOutgoingPIN.
    std::lock_guard guard(g_devicesLock);
    return g_devices.count(reinterpret_cast<uintptr_t>(context)) != 0 ? 1 : 9;
}

bool TBriskoExp::TryService(const BtpServiceRecord& record)
{
    BtpHandle handle = 0;
    if (m_stack->CreateConnection(m_address, kBtpConnectSerialPort, nullptr, record.Channel, &handle) != 1
        || handle == 0)
        return false;
    m_connection = handle;
    (void)m_stack->SetConnectionCallback(handle, &TBriskoExp::OnConnection, reinterpret_cast<void*>(m_id));
    (void)(m_pairEvent ? m_pairEvent->Wait(kConnectWaitMs) : Platform::WaitResult::Timeout);
    // The port the stack made; opened whether the callback told of it in
    // time or not.
    const uint32_t port = m_portNumber;
    // Zero means no callback reported a port. Then, or when the port will not open, the connection
    // is deleted and the next record is tried.
    if (port != 0) {
        SetPortName(PortNameOf(port));
        if (TDeviceSerial::Open(nullptr)) {
            m_connected = true;
            if (m_pairEvent)
                m_pairEvent->Set();
            return true;
        }
    }
    (void)m_stack->DeleteConnection(handle);
    m_connection = 0;
    m_connected = false;
    return false;
}

bool TBriskoExp::Connect()
{
    if (!m_open || m_addressText.empty())
        return false;
    std::vector<BtpServiceRecord> records;
    records.reserve(16);
    m_blinkEvent.Set();
    (void)m_stack->SetAuthenticationCallback(&TBriskoExp::OnAuthentication, reinterpret_cast<void*>(m_id));
    BtpServiceRecord record {};
    BtpHandle search = 0;
    bool found = m_stack->FindFirstService(m_address, &record, &search) == 1;
    if (!found) {
        // A peer not known yet is met once, then asked again.
        BtpHandle probe = 0;
        // The probe on channel 1 is deleted at once; only its effect on the second search matters.
        if (m_stack->CreateConnection(m_address, kBtpConnectSerialPort, nullptr, 1, &probe) == 1 && probe != 0)
            (void)m_stack->DeleteConnection(probe);
        found = m_stack->FindFirstService(m_address, &record, &search) == 1;
    }
    bool connected = false;
    if (found) {
        records.push_back(record);
        while (records.size() < kMaxServices && m_stack->FindNextService(search, &record) == 1)
            records.push_back(record);
        (void)m_stack->FindServiceClose(search);
        // Other connections of the stack go first.
        BtpConnectionRecord existing {};
        BtpHandle connections = 0;
        // Handles are gathered first and deleted after the walk ends, so the stack's list does not
        // change while it is read. Every connection other than m_connection goes; after CleanUp,
        // m_connection is 0.
        if (m_stack->FindFirstConnection(&existing, &connections) == 1) {
            std::vector<BtpHandle> others;
            do {
                if (existing.Connection != m_connection)
                    others.push_back(existing.Connection);
            } while (m_stack->FindNextConnection(connections, &existing) == 1);
            (void)m_stack->FindConnectionClose(connections);
            for (BtpHandle other : others)
                (void)m_stack->DeleteConnection(other);
        }
        for (const BtpServiceRecord& service : records) {
            if (TryService(service)) {
                connected = true;
                break;
            }
        }
    }
    m_blinkEvent.Reset();
    return connected;
}

bool TBriskoExp::EnsureConnected()
{
    // Both must hold: the disconnect callback clears the flag and closes the port, and a port
    // closed in any other way also leads to a reconnect.
    if (m_connected && TDeviceSerial::IsOpen())
        return true;
    CleanUp();
    // A successful TryService has already set the event, so this wait returns at once unless the
    // disconnect callback reset it; otherwise it ends within 1.5 s.
    if (Connect() && m_pairEvent)
        (void)m_pairEvent->Wait(kSettleWaitMs);
    return m_connected;
}

int32_t TBriskoExp::Send(TTarget* target, const uint8_t* data, size_t length)
{
    // Only the connect step takes m_lock; the writes below run outside it.
    if (!m_open)
        return -1;
    {
        std::lock_guard guard(m_lock);
        if (!EnsureConnected())
            return -1;
    }
    size_t written = 0;
    while (written < length) {
        // g_lastWriteMs is shared by every device of the library, so each write starts at least
        // kWritePauseMs after the last write of any device ended. For example, 1300 bytes go out
        // as 512, 512 and 276.
        const uint64_t due = g_lastWriteMs.load() + kWritePauseMs;
        const uint64_t now = Platform::ClockNowMs();
        if (now < due)
            Platform::Sleep(static_cast<uint32_t>(due - now));
        const size_t chunk = std::min(kChunk, length - written);
        const int32_t sent = TDeviceSerial::Send(target, data + written, chunk);
        g_lastWriteMs = Platform::ClockNowMs();
        if (sent < 0)
            return sent;
        written += static_cast<size_t>(sent);
        // A short write ends the send, and the caller gets the bytes written so far.
        if (static_cast<size_t>(sent) < chunk)
            break;
    }
    return static_cast<int32_t>(written);
}

int32_t TBriskoExp::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    if (!m_open)
        return -1;
    bool connected = false;
    {
        std::lock_guard guard(m_lock);
        // m_open is checked again under the lock because Close may have run since the first check.
        connected = m_open && EnsureConnected();
    }
    if (connected) {
        const int32_t got = TDeviceSerial::Receive(buffer, size, target);
        // While the device is open, a -1 from the port (for example after the peer went) becomes
        // 0, and the next call reconnects.
        if (got != -1)
            return got;
    } else if (m_open) {
        (void)m_closeEvent.Wait(kRetryPauseMs); // the peer is not there: ask again later
    }
    if (!m_open)
        return -1;
    std::this_thread::yield();
    return 0;
}

} // namespace VekAgent
