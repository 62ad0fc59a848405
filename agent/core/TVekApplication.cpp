/*
 * Carries out each IVekAgent call of one application by forwarding it to the core, adding the
 * application's address pair where the core needs it. The configuration setters, StoreAddress,
 * Disconnect and Reset first forget the current connection. Connect stores the connection the core
 * opened; Send, Post and Receive each connect first, then work on a shared pointer taken for the
 * call. Receive filters that connection's inbox by command within a time budget, and GetStatus
 * copies its status record.
 */
#include "core/TVekApplication.h"

#include "core/TAgent.h"
#include "links/TConnection.h"

#include "platform/Clock.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

using VekAgent::TCommand;
using VekAgent::TConnection;

TVekApplication::TVekApplication(TAgent* core, std::wstring_view name)
    : m_core(core)
    , m_name(name)
{
}

// Atomics cannot be copied, so each word is loaded. The other object's lock is held while its weak
// reference is read.
TVekApplication::TVekApplication(const TVekApplication& other)
    : IVekAgent()
    , m_core(other.m_core)
    , m_name(other.m_name)
    , m_deviceId(other.m_deviceId.load())
    , m_groupId(other.m_groupId.load())
{
    std::lock_guard lock(other.m_currentLock);
    m_currentConnection = other.m_currentConnection;
}

std::shared_ptr<TConnection> TVekApplication::GetCurrentConnection() const
{
    std::lock_guard lock(m_currentLock);
    return m_currentConnection.lock();
}

void TVekApplication::SetCurrentConnection(std::weak_ptr<TConnection> connection)
{
    std::lock_guard lock(m_currentLock);
    m_currentConnection = std::move(connection);
}

bool TVekApplication::IsSame(const TVekApplication& other) const
{
    return Platform::EqualsNoCase(m_name, other.m_name);
}

void TVekApplication::StoreAddress(int32_t deviceId, int32_t groupId)
{
    ClearCurrentConnection();
    m_deviceId = deviceId;
    m_groupId = groupId;
}

bool TVekApplication::SetAddress(int32_t deviceId, int32_t groupId)
{
    // A 0 keeps that word as it is.
    const int32_t newDevice = deviceId != 0 ? deviceId : m_deviceId.load();
    const int32_t newGroup = groupId != 0 ? groupId : m_groupId.load();
    // An unchanged pair never reaches the core. With a stored (5,7), SetAddress(0,7) returns true
    // at once, while SetAddress(0,9) asks the core for (5,9).
    if (newDevice == m_deviceId && newGroup == m_groupId)
        return true;
    return m_core->SetApplicationAddress(*this, newDevice, newGroup);
}

bool TVekApplication::GetAddress(int32_t* deviceId, int32_t* groupId)
{
    if (deviceId)
        *deviceId = m_deviceId;
    if (groupId)
        *groupId = m_groupId;
    return true;
}

bool TVekApplication::SetHostParams(std::wstring_view host, int32_t deviceId, int32_t groupId,
    std::wstring_view protocol, std::wstring_view interfaceName, std::wstring_view address)
{
    // The current connection is forgotten before the core changes its configuration, whether or
    // not the change succeeds.
    ClearCurrentConnection();
    return m_core->AddHost(host, deviceId, groupId, protocol, interfaceName, address);
}

bool TVekApplication::SetProtocolParams(
    std::wstring_view protocol, std::wstring_view type, int32_t version, std::wstring_view settings)
{
    ClearCurrentConnection();
    return m_core->AddProtocol(protocol, type, version, settings);
}

bool TVekApplication::SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
    std::wstring_view device, std::wstring_view settings)
{
    ClearCurrentConnection();
    return m_core->AddInterface(interfaceName, type, device, settings);
}

bool TVekApplication::SetDeviceParams(
    std::wstring_view device, std::wstring_view type, std::wstring_view settings)
{
    ClearCurrentConnection();
    return m_core->AddDevice(device, type, settings);
}

bool TVekApplication::GetHostParams(std::wstring_view host, int32_t* deviceId, int32_t* groupId,
    std::wstring* protocol, std::wstring* interfaceName, std::wstring* address)
{
    return m_core->GetHost(host, deviceId, groupId, protocol, interfaceName, address);
}

bool TVekApplication::GetProtocolParams(
    std::wstring_view protocol, std::wstring* type, int32_t* version, std::wstring* settings)
{
    return m_core->GetProtocol(protocol, type, version, settings);
}

bool TVekApplication::GetConnectionParams(
    std::wstring_view interfaceName, std::wstring* type, std::wstring* device, std::wstring* settings)
{
    return m_core->GetInterface(interfaceName, type, device, settings);
}

bool TVekApplication::GetDeviceParams(std::wstring_view device, std::wstring* type, std::wstring* settings)
{
    return m_core->GetDevice(device, type, settings);
}

bool TVekApplication::GetHostDeviceType(std::wstring_view host, std::wstring* type)
{
    return m_core->GetHostDeviceType(host, type);
}

bool TVekApplication::Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t* status)
{
    std::shared_ptr<TConnection> connection;
    // The call uses the stored address pair. On failure the previous current connection is kept.
    if (!m_core->Connect(host, linkHeader, m_deviceId, m_groupId, &connection, status))
        return false;
    SetCurrentConnection(connection);
    return true;
}

bool TVekApplication::Disconnect(std::wstring_view host, int32_t*)
{
    ClearCurrentConnection();
    return m_core->Disconnect(host, m_deviceId, m_groupId);
}

bool TVekApplication::Send(
    std::wstring_view host, const TAgentCommand& command, std::span<const uint8_t> data, int32_t* status)
{
    // Each exchange connects first with an empty link header; the shared pointer taken next keeps
    // the connection alive until the exchange ends.
    if (!Connect(host, L"", status))
        return false;
    const auto connection = GetCurrentConnection();
    // The current connection may be gone between Connect and here, because the core ended it or
    // another caller cleared it.
    if (!connection)
        return false;
    return connection->SendAndWait(
        TCommand(command[0], command[1]), data.data(), static_cast<int32_t>(data.size()));
}

bool TVekApplication::Post(
    std::wstring_view host, const TAgentCommand& command, std::span<const uint8_t> data, int32_t* status)
{
    if (!Connect(host, L"", status))
        return false;
    const auto connection = GetCurrentConnection();
    if (!connection)
        return false;
    return connection->Send(
        TCommand(command[0], command[1]), data.data(), static_cast<int32_t>(data.size()), false);
}

bool TVekApplication::Receive(std::wstring_view host, const TAgentCommand& filter, std::span<uint8_t> buffer,
    size_t* length, uint32_t timeoutMs, int32_t* status)
{
    // A null status here means a failed connect returns false with *status untouched.
    if (!Connect(host, L"", nullptr))
        return false;
    const auto connection = GetCurrentConnection();
    if (!connection)
        return false;
    // With a time limit the wait budget shrinks by the time each wait took;
    // once it is used up the receive ends, whatever a discarded packet cost
    // (a wait of 0 would mean no limit).
    const bool limited = timeoutMs != 0;
    int64_t remainingMs = timeoutMs;
    // A '*' in either character of the filter accepts any command.
    const bool anyCommand = filter[0] == '*' || filter[1] == '*';
    TConnection::TPacketPtr packet;
    while (!limited || remainingMs > 0) {
        const uint32_t startMs = Platform::GetTickCount();
        // Example: timeoutMs 1000, a first wait of 300 ms brings a packet of another command,
        // which is dropped; the next wait gets at most 700 ms. A null pop ends the loop at once.
        packet = connection->PopInbox(limited ? static_cast<uint32_t>(remainingMs) : 0);
        if (limited)
            remainingMs -= static_cast<uint32_t>(Platform::GetTickCount() - startMs);
        if (packet && !anyCommand && !(packet->GetCommand() == TCommand(filter[0], filter[1]))) {
            // A packet that does not match is dropped, not put back in the inbox.
            packet.reset();
            continue;
        }
        break;
    }
    if (packet) {
        size_t size = 0;
        const uint8_t* bytes = packet->GetData(&size);
        // A packet longer than the buffer is cut: a 100-byte packet into a 64-byte buffer copies
        // 64 bytes, and *length reports 64, not the packet size.
        const size_t count = std::min(size, buffer.size());
        if (count)
            std::memcpy(buffer.data(), bytes, count);
        if (length)
            *length = count;
        if (status)
            *status = 0;
        return true;
    }
    // On failure the inbox is emptied. Status is 1 when a limited budget ran out, and 2 for every
    // other empty result.
    connection->ClearInbox();
    if (status)
        *status = limited && remainingMs <= 0 ? 1 : 2;
    return false;
}

bool TVekApplication::Listen(std::wstring_view deviceType)
{
    return m_core->Listen(deviceType);
}

bool TVekApplication::Abort()
{
    const auto connection = GetCurrentConnection();
    if (!connection)
        return false;
    // Acts only on the current connection: when there is none, nothing is reset and the call
    // answers false.
    connection->Reset();
    return true;
}

bool TVekApplication::Reset()
{
    ClearCurrentConnection();
    return m_core->Reset();
}

bool TVekApplication::GetStatus(TAgentStatusRecord* record)
{
    if (!record)
        return false;
    // The first four bytes are zeroed before any check, so every failure path after this returns
    // them cleared.
    std::memset(record->data(), 0, 4);
    const auto connection = GetCurrentConnection();
    if (!connection)
        return false;
    TConnection::TStatusRecord status {};
    if (!connection->GetStatus(&status))
        return false;
    // The copy fills exactly the caller's record, no more and no less.
    static_assert(sizeof(status) == sizeof(*record));
    std::memcpy(record->data(), status.data(), status.size());
    return true;
}
