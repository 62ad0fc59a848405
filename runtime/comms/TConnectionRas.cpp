/*
 * Brings a dial-up connection up and down through the modem services. Parameters fill
 * width-limited text fields. Connect reuses a connection whose address is still bound and
 * otherwise redials. DialUp can first power and register the internal modem, then makes its own
 * dialing location current, creates a RAS entry and dials it. HangUp undoes those steps and
 * restores the saved location. The GPRS library variant has the library connect with its own
 * timeout before the same dial. Failures throw TXCeptNetwork with a kind, an error code and the
 * source line.
 */
#include "comms/TConnectionRas.h"

#include "comms/ModemServices.h"
#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/NetStack.h"
#include "platform/Text.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr wchar_t kRasConnectionSource[] = L"CE_TConnectionRas";
constexpr int kProbeTries = 30;
constexpr uint32_t kProbeTimeoutMs = 2000;
constexpr uint32_t kProbePauseMs = 500;
constexpr uint32_t kOperatorTimeoutMs = 10000;
constexpr uint32_t kDeviceMissing = 55; // the system's "device does not exist"

// Widths of the texts, in characters.
constexpr size_t kNameChars = 256;
constexpr size_t kPhoneChars = 127;
constexpr size_t kAccessPointChars = 63;
constexpr size_t kPinChars = 8;
constexpr size_t kAddressChars = 127;
constexpr size_t kTypeChars = 127;
constexpr size_t kProtocolChars = 63;

// Converts the text to wide characters and cuts it to at most width characters.
std::wstring Field(std::string_view text, size_t width)
{
    std::wstring wide = Platform::AnsiToWide(text);
    if (wide.size() > width)
        wide.resize(width);
    return wide;
}

uint32_t Decimal(std::string_view text)
{
    uint32_t value = 0;
    // from_chars stops at the first non-digit and leaves 0 when nothing parses: "250ms" gives 250
    // and "x" gives 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

[[noreturn]] void Fail(uint32_t kind, uint32_t error, int line)
{
    throw TXCeptNetwork(kind, error, kRasConnectionSource, line);
}

} // namespace

// Only the first 19 characters of the modem name are kept.
TConnectionRas::TConnectionRas(std::wstring_view name, std::wstring_view modemName, bool internalModem, uint32_t speed)
    : TConnection(name)
    , m_modemName(modemName.substr(0, 19))
    , m_internalModem(internalModem)
    , m_speed(speed)
{
}

TConnectionRas::~TConnectionRas()
{
    // A failing hang-up is swallowed, so no TException leaves the destructor.
    if (IsConnected()) {
        try {
            TConnectionRas::Disconnect();
        } catch (const TException&) {
        }
    }
}

void TConnectionRas::SetRasParam(uint32_t index, std::string_view text, bool thirdIsPhoneNumber)
{
    // Indices 1 to 11 fill fields, and any other index is ignored. Index 3 is the phone number
    // unless the caller passes false, as the GPRS library variant does, making it the access
    // point.
    switch (index) {
    case 1:
        m_userName = Field(text, kNameChars);
        break;
    case 2:
        m_password = Field(text, kNameChars);
        break;
    case 3:
        if (thirdIsPhoneNumber)
            m_phoneNumber = Field(text, kPhoneChars);
        else
            m_accessPoint = Field(text, kAccessPointChars);
        break;
    case 4:
        m_simPin = Field(text, kPinChars);
        break;
    case 5:
        // Only a leading 'Y' turns this on; "N", "y" or an empty text leave it off.
        m_serverAssignedAddress = !text.empty() && text.front() == 'Y';
        break;
    case 6:
        m_ipAddress = Field(text, kAddressChars);
        break;
    case 7:
        m_serverAssignedNameServers = !text.empty() && text.front() == 'Y';
        break;
    case 8:
        m_firstNameServer = Field(text, kAddressChars);
        break;
    case 9:
        m_secondNameServer = Field(text, kAddressChars + 1);
        break;
    case 10:
        m_timeoutMs = Decimal(text);
        break;
    case 11:
        // A leading C gives -1, which skips the operator command; A gives 0, which sends
        // AT+COPS=000; and any other text is read as an operator number.
        if (text.front() == 'C' || text.front() == 'c')
            m_operator = -1;
        else if (text.front() == 'A' || text.front() == 'a')
            m_operator = 0;
        else
            m_operator = static_cast<int32_t>(Decimal(text));
        break;
    default:
        break;
    }
}

bool TConnectionRas::IsStillUp() const
{
    std::wstring address;
    // The connection counts as up only if the RAS address is known and some adapter currently has
    // it bound; any failed lookup counts as down.
    if (!ModemServices::GetRasIpAddress(address) || address.empty())
        return false;
    auto adapters = Platform::GetNetStack().GetAdapters();
    if (!adapters.Ok())
        return false;
    const std::string text = Platform::WideToAnsi(address);
    for (const Platform::NetAdapter& adapter : *adapters) {
        for (const std::string& bound : adapter.Addresses) {
            if (bound == text)
                return true;
        }
    }
    return false;
}

void TConnectionRas::Connect()
{
    // A connection still marked connected is kept if its address is still bound; otherwise it is
    // hung up and redialed.
    if (IsConnected()) {
        if (IsStillUp())
            return;
        Disconnect();
    }
    DialUp();
}

void TConnectionRas::PrepareInternalModem()
{
    if (const uint32_t error = ModemServices::PowerRadio(m_modemName); error != 0)
        Fail(3, error, __LINE__);
    // The flag lets HangUp release the radio later.
    m_radioPowered = true;
    if (!ModemServices::OpenModemPort(m_modemName, m_speed)) {
        // A missing port device throws kind 3 with that code, and any other open failure throws
        // kind 4.
        if (ModemServices::GetLastPortError() == kDeviceMissing)
            Fail(3, kDeviceMissing, __LINE__);
        Fail(4, 0, __LINE__);
    }
    ModemServices::ShowDialProgress(L"Power Radio", 15);
    bool answered = false;
    // Up to 30 "AT" probes with a 2 s timeout and a 0.5 s pause after each failure, so a silent
    // modem is given up after about 75 s.
    for (int attempt = 0; attempt < kProbeTries && !answered; ++attempt) {
        answered = ModemServices::SendATCommand("AT\r\n", kProbeTimeoutMs) == Platform::ModemReply::Success;
        if (!answered)
            Platform::Sleep(kProbePauseMs);
    }
    // Failures after the port is open close it before throwing kind 4.
    const auto failPrepared = [](int line) {
        (void)ModemServices::CloseModemPort();
        Fail(4, 0, line);
    };
    if (!answered)
        failPrepared(__LINE__);
    ModemServices::ShowDialProgress(L"Register PIN", 30);
    if (!ModemServices::EnterSimPin(m_simPin))
        failPrepared(__LINE__);
    if (m_operator != -1) {
        char command[48];
        // For example, operator 26201 sends AT+COPS=001,002,"26201".
        if (m_operator == 0)
            std::snprintf(command, sizeof command, "AT+COPS=000\r\n");
        else
            std::snprintf(command, sizeof command, "AT+COPS=001,002,\"%ld\"\r\n", static_cast<long>(m_operator));
        if (ModemServices::SendATCommand(command, kOperatorTimeoutMs) != Platform::ModemReply::Success)
            failPrepared(__LINE__);
    }
    if (!ModemServices::WaitNetworkRegistration()) {
        ModemServices::ShowDialProgress(L"Registration Network", 45);
        failPrepared(__LINE__);
    }
    (void)ModemServices::CloseModemPort();
}

void TConnectionRas::DialUp()
{
    if (m_internalModem)
        PrepareInternalModem();

    // The current location is saved first, so that HangUp or a failed dial can restore it.
    m_savedLocation.clear();
    (void)ModemServices::GetCurrentLocation(m_savedLocation);
    (void)ModemServices::DeleteLocation(ModemServices::kLocationName);
    (void)ModemServices::CreateLocation(ModemServices::kLocationName);
    (void)ModemServices::SetCurrentLocation(ModemServices::kLocationName);

    // Any earlier entry is removed, so the new settings replace it.
    ModemServices::DeleteRasEntry();
    ModemServices::EntrySettings settings;
    settings.ModemName = m_modemName;
    settings.PhoneNumber = m_phoneNumber;
    settings.AccessPoint = m_accessPoint;
    settings.UserName = m_userName;
    settings.Password = m_password;
    settings.InitText = m_initText;
    settings.Speed = m_speed;
    settings.ServerAssignedAddress = m_serverAssignedAddress;
    settings.IpAddress = m_ipAddress;
    settings.ServerAssignedNameServers = m_serverAssignedNameServers;
    settings.FirstNameServer = m_firstNameServer;
    settings.SecondNameServer = m_secondNameServer;
    settings.TimeoutMs = m_timeoutMs;
    if (!ModemServices::CreateRasEntry(settings))
        Fail(4, 0, __LINE__); // "VekLoc" stays current until the next Disconnect

    ModemServices::ShowDialProgress(L"Establish RAS", 60);
    // A failed dial removes the entry and location, restores the saved location and throws with
    // the dial result.
    if (!ModemServices::DialRasEntry(m_timeoutMs)) {
        ModemServices::DeleteRasEntry();
        (void)ModemServices::DeleteLocation(ModemServices::kLocationName);
        (void)ModemServices::SetCurrentLocation(m_savedLocation);
        ModemServices::ShowDialProgress(L"", 0);
        Fail(4, ModemServices::GetLastDialResult(), __LINE__);
    }
    std::wstring address;
    (void)ModemServices::GetRasIpAddress(address);
    // The address obtained by the dial replaces any configured address.
    m_ipAddress = address;
    ModemServices::ShowDialProgress(L"", 0);
    SetConnected(true);
}

void TConnectionRas::Disconnect()
{
    if (!IsConnected())
        return;
    HangUp();
}

void TConnectionRas::HangUp()
{
    (void)ModemServices::HangUpRas();
    m_ipAddress.clear();
    ModemServices::DeleteRasEntry();
    (void)ModemServices::DeleteLocation(ModemServices::kLocationName);
    (void)ModemServices::SetCurrentLocation(m_savedLocation);
    if (m_radioPowered && ModemServices::ReleaseRadio())
        m_radioPowered = false;
    SetConnected(false);
}

// --- GPRS through the GPRS library --------------------------------------------------

TConnectionGPRSDLL::TConnectionGPRSDLL(std::wstring_view name, std::wstring_view modemName, bool internalModem,
    uint32_t speed, std::shared_ptr<IGprsDialer> library)
    : TConnectionRas(name, modemName, internalModem, speed)
    , m_library(std::move(library))
{
}

TConnectionGPRSDLL::~TConnectionGPRSDLL()
{
    if (IsConnected()) {
        try {
            TConnectionGPRSDLL::Disconnect();
        } catch (const TException&) {
        }
    }
}

void TConnectionGPRSDLL::SetParam(uint32_t index, std::string_view text)
{
    // Index 10 sets the library's timeout instead of the RAS dial timeout, and index 3 becomes the
    // access point.
    if (index == 10)
        m_libraryTimeoutMs = Decimal(text);
    else
        SetRasParam(index, text, false);
}

void TConnectionGPRSDLL::Connect()
{
    if (IsConnected()) {
        if (IsStillUp())
            return;
        Disconnect();
    }
    IGprsDialer::ConnectTexts texts;
    texts.SimPin = m_simPin;
    texts.UserName = m_userName;
    texts.Password = m_password;
    // Server-assigned name servers and a server-assigned address are passed as empty texts.
    texts.FirstNameServer = m_serverAssignedNameServers ? L"" : m_firstNameServer;
    texts.SecondNameServer = m_serverAssignedNameServers ? L"" : m_secondNameServer;
    texts.PhoneNumber = m_phoneNumber;
    texts.ConnectionType = m_connectionType.substr(0, kTypeChars);
    texts.IpAddress = m_serverAssignedAddress ? L"" : m_ipAddress;
    texts.PacketProtocol = m_packetProtocol.substr(0, kProtocolChars);
    texts.AccessPoint = m_accessPoint;
    // With no library the result counts as 0 and DialUp proceeds; a non-zero result throws kind 4
    // carrying that code.
    const int result = m_library ? m_library->Connect(texts, m_libraryTimeoutMs) : 0;
    if (result != 0)
        Fail(4, static_cast<uint32_t>(result), __LINE__);
    DialUp();
}

void TConnectionGPRSDLL::Disconnect()
{
    if (!IsConnected())
        return;
    m_ipAddress.clear();
    if (!m_library || m_library->Disconnect() == 0) {
        HangUp();
        Fail(1, 0, __LINE__);
    }
    HangUp();
}
