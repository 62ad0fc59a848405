#include "comms/CVEKAuxBTExplorer.h"

#include "comms/CVekAuxDeviceList.h"
#include "comms/IVekCommunicationManager.h"

#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <cctype>
#include <vector>

namespace {

constexpr uint32_t kPairWaitMs = 1000;
constexpr uint32_t kRepairWaitMs = 1500;
constexpr size_t kMaxServices = 256;
constexpr size_t kMaxPin = 16;
constexpr wchar_t kStackSettingsKey[] = L"SOFTWARE\\Stonestreet One\\BTExplorer\\Device Settings";

} // namespace

// The stack's calls, all bound or none.
struct CVEKAuxBTExplorer::Stack {
    Platform::Library Library;
    BtpInitFunction Init = nullptr;
    BtpCloseFunction CloseApi = nullptr;
    BtpCreateConnectionFunction CreateConnection = nullptr;
    BtpDeleteConnectionFunction DeleteConnection = nullptr;
    BtpSetConnectionCallbackFunction SetConnectionCallback = nullptr;
    BtpSetPinFunction SetOutgoingPin = nullptr;
    BtpSetPinFunction SetIncomingPin = nullptr;
    BtpSetAuthenticationCallbackFunction SetAuthenticationCallback = nullptr;
    BtpFindFirstServiceFunction FindFirstService = nullptr;
    BtpFindNextServiceFunction FindNextService = nullptr;
    BtpFindCloseFunction FindServiceClose = nullptr;
    BtpFindFirstConnectionFunction FindFirstConnection = nullptr;
    BtpFindNextConnectionFunction FindNextConnection = nullptr;
    BtpFindCloseFunction FindConnectionClose = nullptr;

    template <typename F>
    bool Bind(F& function, const char* name)
    {
        auto found = Library.GetFunction(name);
        function = found ? reinterpret_cast<F>(found.Value()) : nullptr;
        return function != nullptr;
    }
    bool BindAll()
    {
        return Bind(Init, "BTPInitAPI") && Bind(CloseApi, "BTPCloseAPI")
            && Bind(CreateConnection, "BTPCreateConnection") && Bind(DeleteConnection, "BTPDeleteConnection")
            && Bind(SetConnectionCallback, "BTPSetConnectionCallback")
            && Bind(SetOutgoingPin, "BTPSetOutgoingPIN") && Bind(SetIncomingPin, "BTPSetIncomingPIN")
            && Bind(SetAuthenticationCallback, "BTPSetAuthenticationCallback")
            && Bind(FindFirstService, "BTPFindFirstService") && Bind(FindNextService, "BTPFindNextService")
            && Bind(FindServiceClose, "BTPFindServiceClose")
            && Bind(FindFirstConnection, "BTPFindFirstConnection")
            && Bind(FindNextConnection, "BTPFindNextConnection")
            && Bind(FindConnectionClose, "BTPFindConnectionClose");
    }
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
    if (!stack->BindAll())
        return false;
    Platform::RegistryValue off;
    off.Type = Platform::RegistryType::Number;
    off.Number = 0;
    Platform::Registry registry;
    (void)registry.SetValue(Platform::RegistryRoot::LocalMachine, kStackSettingsKey, L"EncryptAllOutgoingConnections", off);
    m_stack = std::move(stack);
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
    if (!m_connected) {
        if (LoadStack() && m_stack->Init() == 1
            && m_stack->SetOutgoingPin(m_pin.c_str(), static_cast<uint32_t>(m_pin.size())) == 1)
            m_connected = true;
        else
            CloseStack();
    }
    if (!m_connected || !MakeConnection())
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
