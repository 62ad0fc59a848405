#include "comms/CVEKAuxBTExplorer.h"

#include "comms/CVekAuxDeviceList.h"
#include "comms/IVekCommunicationManager.h"
#include "shell/HalLibrary.h"
#include "shell/PlatformFunctions.h"

#include "platform/Event.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Timer.h"

#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kPairWaitMs = 1000;
constexpr uint32_t kRepairWaitMs = 1500;
constexpr size_t kMaxServices = 256;
constexpr size_t kMaxPin = 16;
constexpr int kScanServiceToBluetooth = 1;
constexpr wchar_t kStackSettingsKey[] = L"SOFTWARE\\Stonestreet One\\BTExplorer\\Device Settings";

// Shows that pairing runs: from construction to destruction a thread of its
// own toggles the terminal's indicator every kIndicatorMs on the one clock,
// and switches it off once as it ends. The hardware abstraction library is
// bound by the constructor, on the caller's thread; without its LED entry
// nothing is shown and no thread runs.
class PairingIndicator {
public:
    PairingIndicator()
    {
        if (BindHalLibrary())
            m_led = GetHalEntries().VEKHAL_Led;
        if (m_led != nullptr)
            m_thread = std::thread([this] { Run(); });
    }
    ~PairingIndicator()
    {
        if (!m_thread.joinable())
            return;
        m_stop.Set();
        m_thread.join();
    }
    PairingIndicator(const PairingIndicator&) = delete;
    PairingIndicator& operator=(const PairingIndicator&) = delete;

private:
    void Run()
    {
        bool lit = false;
        while (m_stop.Wait(CVEKAuxBTExplorer::kIndicatorMs) == Platform::WaitResult::Timeout) {
            lit = !lit;
            Light(lit);
        }
        Light(false);
    }
    void Light(bool on) const { (void)m_led(CVEKAuxBTExplorer::kIndicatorLed, on ? 1 : 0, 0, 0); }

    int (*m_led)(int number, int mode, int onMs, int offMs) = nullptr;
    Platform::Event m_stop { Platform::ResetMode::Auto, false };
    std::thread m_thread;
};

// What the stack's set-up and its watchdog share. The watchdog closes the
// stack at most once for the set-up: before the initialisation has returned
// to make a stack that hangs in it give up, or after a successful one in the
// set-up's stead (the set-up then no longer counts the stack as its own).
struct SetUpWatch {
    std::mutex Lock;
    BtpCloseFunction Close = nullptr; // the stack's, once it is bound; guarded by Lock
    bool Expired = false; // guarded by Lock
    bool InitReturned = false; // guarded by Lock
    bool Initialised = false; // guarded by Lock
};

// The watchdog's expiry (the clock's timer thread): the set-up is given up.
void ExpireSetUp(SetUpWatch& watch)
{
    std::lock_guard lock(watch.Lock);
    watch.Expired = true;
    if (watch.Close == nullptr)
        return;
    if (!watch.InitReturned) {
        (void)watch.Close();
    } else if (watch.Initialised) {
        (void)watch.Close();
        watch.Initialised = false;
    }
}

} // namespace

// The stack's calls, all bound or none, and the library that holds them.
struct CVEKAuxBTExplorer::Stack : BluetoothStackCalls {
    Platform::Library Library;
};

std::string CVEKAuxBTExplorer::AddressDigits(std::wstring_view text)
{
    std::string digits;
    if (text.size() == 17) {
        for (wchar_t c : text) {
            if (c != L'.' && c != L':' && c != L'-')
                digits += static_cast<char>(c);
        }
    } else if (text.size() == 12) {
        for (wchar_t c : text)
            digits += static_cast<char>(c);
    }
    if (digits.size() != 12)
        return {};
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return digits;
}

CVEKAuxBTExplorer::CVEKAuxBTExplorer(std::wstring_view name, std::wstring_view settings)
    : CVekAuxSerial(name, L"BTVCOMM", settings, L"COM4:")
{
    const size_t semicolon = settings.find(L';');
    const std::string digits = AddressDigits(settings.substr(0, semicolon));
    if (semicolon != std::wstring_view::npos) {
        const std::wstring_view pin = settings.substr(semicolon + 1);
        if (!pin.empty() && pin.size() <= kMaxPin)
            m_pin = Platform::WideToAnsi(pin);
    }
    if (digits.empty())
        return;
    for (size_t i = 0; i < m_address.size(); ++i)
        m_address[m_address.size() - 1 - i] = static_cast<uint8_t>(std::stoul(digits.substr(i * 2, 2), nullptr, 16));
    auto paired = Platform::NamedEvent::Create(kPairedEventName, Platform::ResetMode::Manual, false);
    if (!paired)
        return;
    m_paired = std::move(paired.Value());
    m_valid = true;
}

CVEKAuxBTExplorer::~CVEKAuxBTExplorer()
{
    CVEKAuxBTExplorer::Close();
}

void CVEKAuxBTExplorer::OnConnection(void* context, BtpHandle, int32_t connected, uint32_t portNumber)
{
    auto* device = static_cast<CVEKAuxBTExplorer*>(context);
    if (connected != 0) {
        device->m_portNumber.store(portNumber);
        device->m_paired->Set();
    } else {
        // Torn down by the next read or write, on the interpreter thread.
        device->m_dropped.store(true);
        device->m_paired->Reset();
    }
}

bool CVEKAuxBTExplorer::LoadStack()
{
    auto stack = std::make_unique<Stack>();
    auto library = Platform::Library::Load(L"CustomerDLL.dll");
    if (!library)
        return false;
    stack->Library = std::move(library.Value());
    if (!stack->BindAll(stack->Library))
        return false;
    Platform::RegistryValue off;
    off.Type = Platform::RegistryType::Number;
    off.Number = 0;
    Platform::Registry registry;
    (void)registry.SetValue(Platform::RegistryRoot::LocalMachine, kStackSettingsKey, L"EncryptAllOutgoingConnections", off);
    m_stack = std::move(stack);
    return true;
}

bool CVEKAuxBTExplorer::SetUpStack()
{
    SetUpWatch watch;
    auto watchdog
        = Platform::Timer::Start(kSetUpLimitMs, Platform::Timer::Kind::OneShot, [&watch] { ExpireSetUp(watch); });
    bool expired = false;
    int32_t initialised = 0;
    if (LoadStack()) {
        {
            std::lock_guard lock(watch.Lock);
            watch.Close = m_stack->CloseApi;
            expired = watch.Expired;
        }
        if (!expired)
            initialised = m_stack->Init();
    }
    {
        std::lock_guard lock(watch.Lock);
        watch.InitReturned = true;
        watch.Initialised = initialised == 1;
    }
    const bool ready
        = initialised == 1 && m_stack->SetOutgoingPin(m_pin.c_str(), static_cast<uint32_t>(m_pin.size())) == 1;
    if (watchdog)
        watchdog.Value().reset(); // killed: once it returns, the watchdog is done with the stack
    {
        std::lock_guard lock(watch.Lock);
        expired = watch.Expired;
        m_connected = watch.Initialised;
    }
    if (!ready || expired) {
        CloseStack();
        return false;
    }
    return true;
}

void CVEKAuxBTExplorer::CloseStack()
{
    if (m_stack && m_connected)
        (void)m_stack->CloseApi();
    m_connected = false;
    m_stack.reset();
}

bool CVEKAuxBTExplorer::Open()
{
    if (!m_valid)
        return false;
    if (m_connected && m_active)
        return true;
    if (m_owner != nullptr) {
        if (IVekCommunicationManager* agent = m_owner->GetAgentCtrl()) {
            if (agent->Listen(L"BTVCOMM") != IVekCommunicationManager::kOk)
                return false;
        }
        for (CVekAuxDevice* device : m_owner->GetOpenDevices()) {
            if (device != this)
                device->ReleaseFor(*this);
        }
    }
    {
        // Pairing: the scan service goes to Bluetooth, then the stack is set
        // up when it is not yet.
        PairingIndicator pairing;
        if (SetBluetoothScanService(kScanServiceToBluetooth) == 0)
            return false;
        if (!m_connected && !SetUpStack())
            return false;
    }
    if (!MakeConnection())
        return false;
    return CVekAuxSerial::Open();
}

bool CVEKAuxBTExplorer::MakeConnection()
{
    (void)m_stack->SetAuthenticationCallback(nullptr, nullptr);
    std::vector<BtpServiceRecord> services(1);
    BtpHandle search = 0;
    if (m_stack->FindFirstService(m_address.data(), &services[0], &search) != 1)
        return false;
    BtpServiceRecord next {};
    while (services.size() < kMaxServices && m_stack->FindNextService(search, &next) == 1)
        services.push_back(next);
    (void)m_stack->FindServiceClose(search);
    // Every other connection goes: the radio carries one.
    BtpConnectionRecord existing {};
    std::vector<BtpHandle> others;
    if (m_stack->FindFirstConnection(&existing, &search) == 1) {
        do {
            others.push_back(existing.Connection);
        } while (m_stack->FindNextConnection(search, &existing) == 1);
        (void)m_stack->FindConnectionClose(search);
    }
    for (BtpHandle other : others)
        (void)m_stack->DeleteConnection(other);

    uint32_t random = 0;
    (void)Platform::RandomBytes(&random, sizeof random);
    const size_t first = random % services.size();
    for (size_t tried = 0; tried < services.size(); ++tried) {
        const BtpServiceRecord& service = services[(first + tried) % services.size()];
        m_paired->Reset();
        m_portNumber.store(0);
        m_dropped.store(false);
        BtpHandle connection = 0;
        if (m_stack->CreateConnection(m_address.data(), kBtpConnectSerialPort, GetPortName().c_str(), service.Channel,
                &connection) != 1)
            continue;
        m_connection = connection;
        (void)m_stack->SetConnectionCallback(connection, &OnConnection, this);
        if (m_paired->Wait(kPairWaitMs) == Platform::WaitResult::Signaled && m_portNumber.load() != 0) {
            const uint32_t port = m_portNumber.load();
            SetPortName(port < 10 ? L"COM" + std::to_wstring(port) + L":" : L"\\$device\\COM" + std::to_wstring(port));
            if (OpenPort())
                return true;
        }
        TearDown();
    }
    return false;
}

void CVEKAuxBTExplorer::TearDown()
{
    ClosePort();
    if (m_stack && m_connection != 0)
        (void)m_stack->DeleteConnection(m_connection);
    m_connection = 0;
}

bool CVEKAuxBTExplorer::EnsureLink()
{
    if (!m_connected || !m_active)
        return false;
    if (!m_dropped.load() && HasPort())
        return true;
    TearDown();
    return MakeConnection();
}

bool CVEKAuxBTExplorer::Close()
{
    TearDown();
    CloseStack();
    return CVekAuxSerial::Close();
}

bool CVEKAuxBTExplorer::Write(std::span<const uint8_t> data)
{
    return EnsureLink() && CVekAuxSerial::Write(data);
}

int32_t CVEKAuxBTExplorer::Read(std::span<uint8_t> buffer, int32_t timeoutMs)
{
    if (!EnsureLink())
        return -1;
    return CVekAuxSerial::Read(buffer, timeoutMs);
}

void CVEKAuxBTExplorer::ReleaseFor(CVekAuxDevice& other)
{
    if (m_active && m_connected && other.SharesScanHardware())
        Close();
}
