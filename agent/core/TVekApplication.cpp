#include "core/TVekApplication.h"

#include "core/TAgent.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>

TVekApplication::TVekApplication(TAgent* core, std::wstring_view name) : m_core(core), m_name(name)
{
}

TVekApplication::TVekApplication(const TVekApplication& other)
    : IVekAgent(), m_core(other.m_core), m_name(other.m_name), m_deviceId(other.m_deviceId.load()),
      m_groupId(other.m_groupId.load()), m_currentConnection(other.m_currentConnection.load())
{
}

bool TVekApplication::IsSame(const TVekApplication& other) const
{
    return Platform::EqualsNoCase(m_name, other.m_name);
}

void TVekApplication::StoreAddress(int32_t deviceId, int32_t groupId)
{
    m_currentConnection = nullptr;
    m_deviceId = deviceId;
    m_groupId = groupId;
}

bool TVekApplication::SetAddress(int32_t deviceId, int32_t groupId)
{
    // A 0 keeps that word as it is.
    const int32_t newDevice = deviceId != 0 ? deviceId : m_deviceId.load();
    const int32_t newGroup = groupId != 0 ? groupId : m_groupId.load();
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
                                    std::wstring_view protocol, std::wstring_view interfaceName,
                                    std::wstring_view address)
{
    m_currentConnection = nullptr;
    return m_core->AddHost(host, deviceId, groupId, protocol, interfaceName, address);
}

bool TVekApplication::SetProtocolParams(std::wstring_view protocol, std::wstring_view type,
                                        int32_t version, std::wstring_view settings)
{
    m_currentConnection = nullptr;
    return m_core->AddProtocol(protocol, type, version, settings);
}

bool TVekApplication::SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
                                          std::wstring_view device, std::wstring_view settings)
{
    m_currentConnection = nullptr;
    return m_core->AddInterface(interfaceName, type, device, settings);
}

bool TVekApplication::SetDeviceParams(std::wstring_view device, std::wstring_view type,
                                      std::wstring_view settings)
{
    m_currentConnection = nullptr;
    return m_core->AddDevice(device, type, settings);
}

bool TVekApplication::GetHostParams(std::wstring_view host, int32_t* deviceId, int32_t* groupId,
                                    std::wstring* protocol, std::wstring* interfaceName,
                                    std::wstring* address)
{
    return m_core->GetHost(host, deviceId, groupId, protocol, interfaceName, address);
}

bool TVekApplication::GetProtocolParams(std::wstring_view protocol, std::wstring* type,
                                        int32_t* version, std::wstring* settings)
{
    return m_core->GetProtocol(protocol, type, version, settings);
}

bool TVekApplication::GetConnectionParams(std::wstring_view interfaceName, std::wstring* type,
                                          std::wstring* device, std::wstring* settings)
{
    return m_core->GetInterface(interfaceName, type, device, settings);
}

bool TVekApplication::GetDeviceParams(std::wstring_view device, std::wstring* type,
                                      std::wstring* settings)
{
    return m_core->GetDevice(device, type, settings);
}

bool TVekApplication::GetHostDeviceType(std::wstring_view host, std::wstring* type)
{
    return m_core->GetHostDeviceType(host, type);
}

bool TVekApplication::Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t* status)
{
    void* connection = nullptr;
    if (!m_core->Connect(host, linkHeader, m_deviceId, m_groupId, &connection, status))
        return false;
    m_currentConnection = connection;
    return true;
}

bool TVekApplication::Disconnect(std::wstring_view host, int32_t*)
{
    m_currentConnection = nullptr;
    return m_core->Disconnect(host, m_deviceId, m_groupId);
}

bool TVekApplication::Send(std::wstring_view host, const TAgentCommand&, std::span<const uint8_t>,
                           int32_t* status)
{
    if (!Connect(host, L"", status) || !m_currentConnection.load())
        return false;
    // FIXME: the exchange on the current connection comes with the links;
    // until then Connect finds no way to a host and this is not reached.
    return false;
}

bool TVekApplication::Post(std::wstring_view host, const TAgentCommand&, std::span<const uint8_t>,
                           int32_t* status)
{
    if (!Connect(host, L"", status) || !m_currentConnection.load())
        return false;
    // FIXME: queuing on the current connection comes with the links.
    return false;
}

bool TVekApplication::Receive(std::wstring_view host, const TAgentCommand&, std::span<uint8_t>,
                              size_t* length, uint32_t, int32_t* status)
{
    if (!Connect(host, L"", nullptr) || !m_currentConnection.load())
        return false;
    if (length)
        *length = 0;
    if (status)
        *status = 2;
    return false;
}

bool TVekApplication::Listen(std::wstring_view deviceType)
{
    return m_core->Listen(deviceType);
}

bool TVekApplication::Abort()
{
    // No current connection: nothing to abandon. FIXME: resetting the
    // connection's exchanges comes with the links.
    return false;
}

bool TVekApplication::Reset()
{
    m_currentConnection = nullptr;
    return m_core->Reset();
}

bool TVekApplication::GetStatus(TAgentStatusRecord* record)
{
    if (!record)
        return false;
    std::memset(record->data(), 0, 4);
    return false; // without a current connection there is no status record
}
