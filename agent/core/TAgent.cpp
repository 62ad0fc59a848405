#include "core/TAgent.h"

#include "core/TLock.h"

#include "platform/Text.h"

using Platform::EqualsNoCase;

TAgent::TAgent()
{
    LoadConfiguration();
}

TAgent::~TAgent()
{
    ClearHosts();
}

TVekApplication* TAgent::RegisterApplication(std::wstring_view name)
{
    TLock lock(m_applicationsLock);
    // Find-or-add: an existing application keeps its address and connection.
    return &m_applications.Add(TVekApplication(this, name), true)->GetItem();
}

bool TAgent::SetApplicationAddress(TVekApplication& application, int32_t deviceId, int32_t groupId)
{
    TLock lock(m_applicationsLock);
    for (auto* node = m_applications.GetHead(); node; node = node->GetNext()) {
        const TVekApplication& other = node->GetItem();
        if (other.GetDeviceId() == deviceId && other.GetGroupId() == groupId)
            return false;
    }
    // The owner's listeners and connections go with the links' lists.
    application.StoreAddress(deviceId, groupId);
    return true;
}

int32_t TAgent::GetApplicationCount()
{
    TLock lock(m_applicationsLock);
    return m_applications.GetCount();
}

bool TAgent::AddHost(std::wstring_view name, int32_t deviceId, int32_t groupId,
                     std::wstring_view protocolName, std::wstring_view interfaceName,
                     std::wstring_view address)
{
    TLock lock(m_hostsLock);
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext()) {
        InfosHost* host = node->GetItem();
        if (EqualsNoCase(host->Name, name)) {
            m_hosts.Remove(host);
            delete host;
            break;
        }
    }
    m_hosts.Add(new InfosHost{std::wstring(name), deviceId, groupId, std::wstring(protocolName),
                              std::wstring(interfaceName), std::wstring(address)},
                false);
    return true;
}

bool TAgent::GetHost(std::wstring_view name, int32_t* deviceId, int32_t* groupId,
                     std::wstring* protocolName, std::wstring* interfaceName,
                     std::wstring* address)
{
    TLock lock(m_hostsLock);
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext()) {
        const InfosHost* host = node->GetItem();
        if (!EqualsNoCase(host->Name, name))
            continue;
        if (deviceId)
            *deviceId = host->DeviceId;
        if (groupId)
            *groupId = host->GroupId;
        if (protocolName)
            *protocolName = host->ProtocolName;
        if (interfaceName)
            *interfaceName = host->InterfaceName;
        if (address)
            *address = host->Address;
        return true;
    }
    return false;
}

int32_t TAgent::GetHostCount()
{
    TLock lock(m_hostsLock);
    return m_hosts.GetCount();
}

// FIXME: the factories, read-backs and host sessions below answer as for an
// unknown type or name until the agent's links (protocols, interfaces,
// devices, connections) exist.
bool TAgent::AddProtocol(std::wstring_view, std::wstring_view, int32_t, std::wstring_view)
{
    return false;
}

bool TAgent::AddInterface(std::wstring_view, std::wstring_view, std::wstring_view,
                          std::wstring_view)
{
    return false;
}

bool TAgent::AddDevice(std::wstring_view, std::wstring_view, std::wstring_view)
{
    return false;
}

bool TAgent::GetProtocol(std::wstring_view, std::wstring*, int32_t*, std::wstring*)
{
    return false;
}

bool TAgent::GetInterface(std::wstring_view, std::wstring*, std::wstring*, std::wstring*)
{
    return false;
}

bool TAgent::GetDevice(std::wstring_view, std::wstring*, std::wstring*)
{
    return false;
}

bool TAgent::GetHostDeviceType(std::wstring_view host, std::wstring*)
{
    // A host without a protocol name is refused; a host whose protocol is
    // unknown has its own device and answers true with nothing written.
    std::wstring protocol;
    if (!GetHost(host, nullptr, nullptr, &protocol, nullptr, nullptr) || protocol.empty())
        return false;
    return true;
}

bool TAgent::Connect(std::wstring_view, std::wstring_view, int32_t, int32_t, void**, int32_t*)
{
    return false;
}

bool TAgent::Disconnect(std::wstring_view, int32_t, int32_t)
{
    return false;
}

bool TAgent::Listen(std::wstring_view)
{
    return false;
}

void TAgent::ClearHosts()
{
    TLock lock(m_hostsLock);
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext())
        delete node->GetItem();
    m_hosts.Clear();
}

bool TAgent::Reset()
{
    ClearHosts();
    LoadConfiguration();
    return true;
}

bool TAgent::LoadConfiguration()
{
    // The built-in objects; the rest of the configuration (agent.ini, the
    // plug-ins) comes with the links.
    TVekApplication* own = RegisterApplication(L"VekAgent");
    own->SetAddress(255, 255);
    AddHost(L"VekAgent", 0, 0, L"VekAgent", L"", L"");
    AddProtocol(L"VekAgent", L"VekNetUDPLan", 0, L"");
    own->Connect(L"VekAgent", L"", nullptr);
    AddProtocol(L"Default", L"VekNetUDPLan", 0, L"");
    AddInterface(L"Default", L"Default", L"", L"");
    AddHost(L"VekAgentUSB", 0, 0, L"VekAgentUSB", L"VekAgentUSB", L"");
    AddProtocol(L"VekAgentUSB", L"VekLink", 0, L"");
    AddInterface(L"VekAgentUSB", L"Direct", L"VekAgentUSB", L"");
    AddDevice(L"VekAgentUSB", L"USB", L"");
    return true;
}
