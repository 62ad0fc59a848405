/*
 * Adapts the runtime's calls onto the agent client. Settings calls split or join composite texts
 * (an address pair "terminal;subnet", a "type;version") and map the client's bool to kOk or
 * kFailed. Session calls start a status at the client's no-agent value, let the client overwrite
 * it, and turn a failing status into kTimeout, kFailed or a VekAgentError. GetAddress keeps the
 * last pair it got under m_cacheLock; SetAddress, SetTerminalIdentifiers and Reset empty that
 * cache, so the next GetAddress asks the client again. The status record is read as little-endian
 * 32-bit words and 16-bit text units at fixed byte offsets.
 */
#include "comms/CVekAgentCtrl.h"

#include <cstdio>
#include <cwchar>

namespace {

// Statuses with their own mapping: 1 becomes kTimeout with no error object in SessionResult, and 2
// ends Receive with kFailed and no error object.
constexpr int32_t kStatusTimeout = 1;
constexpr int32_t kStatusSessionEnded = 2;
// Where the status record keeps its two words and its text.
constexpr size_t kStatusWord1Offset = 8;
// Byte offsets: word 1 spans bytes 8 to 11, word 2 bytes 12 to 15, and the text starts at byte 22.
constexpr size_t kStatusWord2Offset = 12;
constexpr size_t kStatusTextOffset = 22;

int32_t Code(bool ok)
{
    return ok ? IVekCommunicationManager::kOk : IVekCommunicationManager::kFailed;
}

// Leading decimal digits as strtol reads them (sign and blanks included);
// anything else gives 0.
int32_t LeadingNumber(std::wstring_view text)
{
    // wcstol needs a terminated string, which a view does not promise, so the text is copied
    // first. Example: L" 12x" gives 12 and L"abc" gives 0. The long result is cast to int32_t.
    const std::wstring copy(text);
    return static_cast<int32_t>(std::wcstol(copy.c_str(), nullptr, 10));
}

// A two-character command; a shorter text is padded with zero bytes.
TAgentCommand Command(std::string_view text)
{
    // Example: "A" becomes {'A', 0}, "ABC" keeps only "AB", and an empty text gives two zero
    // bytes.
    TAgentCommand command{0, 0};
    for (size_t i = 0; i < command.size() && i < text.size(); ++i)
        command[i] = text[i];
    return command;
}

std::unique_ptr<VekAgentError> MakeError(int32_t status)
{
    std::wstring text;
    // When the status has no name, the error carries an empty text with named false, so an unnamed
    // status differs from a named one with empty text.
    const bool named = VekAgent::TVekAgentClient::GetStatusText(status, &text);
    return std::make_unique<VekAgentError>(status, named ? text : std::wstring(), named);
}

// Send and Post: the agent's time-out is -7 without an error.
int32_t SessionResult(bool ok, int32_t status, std::unique_ptr<VekAgentError>* error)
{
    if (ok)
        return IVekCommunicationManager::kOk;
    // Only a failing call gets here. Status 1 returns kTimeout without assigning *error, so the
    // caller's error pointer keeps what it held.
    if (status == kStatusTimeout)
        return IVekCommunicationManager::kTimeout;
    if (error)
        *error = MakeError(status);
    return IVekCommunicationManager::kFailed;
}

uint32_t WordAt(const TAgentStatusRecord& record, size_t offset)
{
    // Little-endian: the bytes 0x01, 0x02, 0x00, 0x00 at the offset give 0x0201.
    return static_cast<uint32_t>(record[offset]) | static_cast<uint32_t>(record[offset + 1]) << 8 |
           static_cast<uint32_t>(record[offset + 2]) << 16 | static_cast<uint32_t>(record[offset + 3]) << 24;
}

} // namespace

CVekAgentCtrl::CVekAgentCtrl()
    : m_client(kClientName)
{
}

CVekAgentCtrl::~CVekAgentCtrl() = default;

void CVekAgentCtrl::ClearCachedAddress()
{
    std::lock_guard lock(m_cacheLock);
    m_cachedSubNetId = 0;
    m_cachedTerminalId = 0;
}

// --- Settings -----------------------------------------------------------------------------

int32_t CVekAgentCtrl::SetHostParams(std::wstring_view host, std::wstring_view protocol, std::wstring_view address,
    std::wstring_view interfaceName, std::wstring_view addressPair)
{
    int32_t terminalId = 0;
    int32_t subNetId = 0;
    // Without ';' the whole text is the subnet and the terminal stays 0. Example: L"005;012" gives
    // terminal 5 and subnet 12, while L"12" gives subnet 12 and terminal 0.
    const size_t separator = addressPair.find(L';');
    if (separator == std::wstring_view::npos) {
        subNetId = LeadingNumber(addressPair);
    } else {
        terminalId = LeadingNumber(addressPair.substr(0, separator));
        subNetId = LeadingNumber(addressPair.substr(separator + 1));
    }
    // The client takes the subnet before the terminal, and the interface before the address,
    // unlike this method's parameters.
    return Code(m_client.SetHostParams(host, subNetId, terminalId, protocol, interfaceName, address));
}

int32_t CVekAgentCtrl::GetHostParams(std::wstring_view host, std::wstring* protocol, std::wstring* address,
    std::wstring* interfaceName, std::wstring* addressPair)
{
    int32_t subNetId = 0;
    int32_t terminalId = 0;
    std::wstring protocolText, interfaceText, addressText;
    // Outputs are written only after the client succeeds, so on kFailed the caller's strings are
    // left as they were.
    if (!m_client.GetHostParams(host, &subNetId, &terminalId, &protocolText, &interfaceText, &addressText))
        return kFailed;
    if (protocol)
        *protocol = protocolText;
    if (interfaceName)
        *interfaceName = interfaceText;
    if (address)
        *address = addressText;
    if (addressPair) {
        wchar_t pair[32];
        // The terminal is written first, the reverse of the client's order, so the text
        // round-trips with SetHostParams: terminal 5 and subnet 12 give L"005;012". 32 units hold
        // two ints of any value plus the separator.
        std::swprintf(pair, std::size(pair), L"%03d;%03d", terminalId, subNetId);
        *addressPair = pair;
    }
    return kOk;
}

int32_t CVekAgentCtrl::SetProtocolParams(
    std::wstring_view protocol, std::wstring_view typeAndVersion, std::wstring_view settings)
{
    std::wstring_view type = typeAndVersion;
    int32_t version = 0;
    // Without ';' the whole text is the type and the version is 0. Example: L"X;2" gives type L"X"
    // and version 2.
    const size_t separator = typeAndVersion.find(L';');
    if (separator != std::wstring_view::npos) {
        type = typeAndVersion.substr(0, separator);
        version = LeadingNumber(typeAndVersion.substr(separator + 1));
    }
    return Code(m_client.SetProtocolParams(protocol, type, version, settings));
}

int32_t CVekAgentCtrl::GetProtocolParams(std::wstring_view protocol, std::wstring* typeAndVersion, std::wstring* settings)
{
    std::wstring type, settingsText;
    int32_t version = 0;
    if (!m_client.GetProtocolParams(protocol, &type, &version, &settingsText))
        return kFailed;
    if (typeAndVersion)
        *typeAndVersion = version != 0 ? type + L";" + std::to_wstring(version) : type;
    if (settings)
        *settings = settingsText;
    return kOk;
}

int32_t CVekAgentCtrl::SetConnectionParams(
    std::wstring_view interfaceName, std::wstring_view type, std::wstring_view device, std::wstring_view settings)
{
    return Code(m_client.SetConnectionParams(interfaceName, type, device, settings));
}

int32_t CVekAgentCtrl::GetConnectionParams(
    std::wstring_view interfaceName, std::wstring* type, std::wstring* device, std::wstring* settings)
{
    return Code(m_client.GetConnectionParams(interfaceName, type, device, settings));
}

int32_t CVekAgentCtrl::GetHostDeviceType(std::wstring_view host, std::wstring* deviceType)
{
    return Code(m_client.GetHostDeviceType(host, deviceType));
}

int32_t CVekAgentCtrl::SetDeviceParams(std::wstring_view device, std::wstring_view type, std::wstring_view settings)
{
    return Code(m_client.SetDeviceParams(device, type, settings));
}

int32_t CVekAgentCtrl::GetDeviceParams(std::wstring_view device, std::wstring* type, std::wstring* settings)
{
    return Code(m_client.GetDeviceParams(device, type, settings));
}

int32_t CVekAgentCtrl::Reset()
{
    // The cache is emptied before the reset and even when the reset fails, so the next GetAddress
    // asks the agent.
    ClearCachedAddress();
    return Code(m_client.Reset());
}

// --- Sessions -----------------------------------------------------------------------------
// The status starts as "no agent": an exchange that breaks before the agent
// answers delivers none.

int32_t CVekAgentCtrl::Connect(std::wstring_view host, std::wstring_view option, std::unique_ptr<VekAgentError>* error)
{
    int32_t status = VekAgent::TVekAgentClient::kStatusNoAgent;
    // No status maps to kTimeout here. Every failure is kFailed, with an error object when the
    // caller passed a pointer.
    if (m_client.Connect(host, option, &status))
        return kOk;
    if (error)
        *error = MakeError(status);
    return kFailed;
}

int32_t CVekAgentCtrl::Disconnect(std::wstring_view host, std::unique_ptr<VekAgentError>* error)
{
    int32_t status = VekAgent::TVekAgentClient::kStatusNoAgent;
    if (m_client.Disconnect(host, &status))
        return kOk;
    if (error)
        *error = MakeError(status);
    return kFailed;
}

int32_t CVekAgentCtrl::Send(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
    std::unique_ptr<VekAgentError>* error)
{
    int32_t status = VekAgent::TVekAgentClient::kStatusNoAgent;
    // Send and Post differ only in the client call. Both map their outcome through SessionResult.
    const bool ok = m_client.Send(host, Command(command), data, &status);
    return SessionResult(ok, status, error);
}

int32_t CVekAgentCtrl::Post(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
    std::unique_ptr<VekAgentError>* error)
{
    int32_t status = VekAgent::TVekAgentClient::kStatusNoAgent;
    const bool ok = m_client.Post(host, Command(command), data, &status);
    return SessionResult(ok, status, error);
}

int32_t CVekAgentCtrl::Receive(std::wstring_view host, std::string_view filter, std::span<uint8_t> buffer,
    size_t* length, uint32_t timeoutMs, std::unique_ptr<VekAgentError>* error)
{
    // Never more than the caller's stated room, never more than the buffer.
    const size_t room = length != nullptr && *length < buffer.size() ? *length : buffer.size();
    size_t received = 0;
    int32_t status = VekAgent::TVekAgentClient::kStatusNoAgent;
    // The client sees only the first room bytes. Example: with a 64-byte buffer, *length 10 allows
    // at most 10 bytes, while *length 100 or a null length allows all 64.
    const bool ok = m_client.Receive(host, Command(filter), buffer.first(room), &received, timeoutMs, &status);
    if (ok) {
        if (length)
            *length = received;
        return kOk;
    }
    // A failure reports no partial count.
    if (length)
        *length = 0;
    // Status 2 fails without an error object. Any other failure goes through SessionResult, which
    // turns status 1 into kTimeout.
    if (status == kStatusSessionEnded)
        return kFailed;
    return SessionResult(false, status, error);
}

int32_t CVekAgentCtrl::Abort()
{
    return Code(m_client.Abort());
}

int32_t CVekAgentCtrl::Listen(std::wstring_view device)
{
    return Code(m_client.Listen(device));
}

int32_t CVekAgentCtrl::GetStatus(std::wstring* text, uint32_t* word1, uint32_t* word2)
{
    // The record is zeroed first, so any byte the client leaves unwritten reads as 0.
    TAgentStatusRecord record{};
    if (!m_client.GetStatus(&record))
        return kFailed;
    if (word1)
        *word1 = WordAt(record, kStatusWord1Offset);
    if (word2)
        *word2 = WordAt(record, kStatusWord2Offset);
    if (text) {
        // 16-bit units up to the terminator, bounded by the record.
        text->clear();
        // at + 1 < size keeps both bytes of a unit inside the record, and with no zero unit the
        // text runs to the last whole unit. Example: the bytes 0x41, 0x00 give L'A'.
        for (size_t at = kStatusTextOffset; at + 1 < record.size(); at += 2) {
            const wchar_t unit = static_cast<wchar_t>(record[at] | record[at + 1] << 8);
            if (unit == 0)
                break;
            text->push_back(unit);
        }
    }
    return kOk;
}

// --- The address pair ---------------------------------------------------------------------

int32_t CVekAgentCtrl::SetAddress(int32_t subNetId, int32_t terminalId)
{
    // The cache is emptied even when the client call fails.
    ClearCachedAddress();
    return Code(m_client.SetAddress(subNetId, terminalId));
}

int32_t CVekAgentCtrl::GetAddress(int32_t* subNetId, int32_t* terminalId)
{
    {
        std::lock_guard lock(m_cacheLock);
        // A pair with either part 0 is never served from the cache, so an agent that answers a
        // zero part is asked again on every call.
        if (m_cachedSubNetId != 0 && m_cachedTerminalId != 0) {
            if (subNetId)
                *subNetId = m_cachedSubNetId;
            if (terminalId)
                *terminalId = m_cachedTerminalId;
            return kOk;
        }
    }
    int32_t agentSubNet = 0;
    int32_t agentTerminal = 0;
    // The lock is not held across the client call. Two threads that both miss each ask the agent,
    // and whichever stores last stays cached. A failure leaves the cache empty.
    if (!m_client.GetAddress(&agentSubNet, &agentTerminal))
        return kFailed;
    {
        std::lock_guard lock(m_cacheLock);
        m_cachedSubNetId = agentSubNet;
        m_cachedTerminalId = agentTerminal;
    }
    if (subNetId)
        *subNetId = agentSubNet;
    if (terminalId)
        *terminalId = agentTerminal;
    return kOk;
}

int32_t CVekAgentCtrl::SetTerminalIdentifiers(int32_t terminalId, int32_t subNetId)
{
    // Terminal comes first here; SetAddress takes the subnet first, so the arguments are passed on
    // swapped.
    return SetAddress(subNetId, terminalId);
}

int32_t CVekAgentCtrl::GetTerminalIdentifiers(int32_t* terminalId, int32_t* subNetId)
{
    // Same swap as SetTerminalIdentifiers, onto GetAddress's subnet-first order.
    return GetAddress(subNetId, terminalId);
}
