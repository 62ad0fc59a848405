// Divisions: construction and destruction; applications; host records;
// the factories; the read-backs; host sessions; reset and the loader.
#include "core/TAgent.h"

#include "core/PluginLoading.h"
#include "core/TLock.h"
#include "links/TInterfaceDetect.h"
#include "links/TInterfaceDirect.h"
#include "links/TProtocol31.h"
#include "links/TProtocolCustom.h"

#include "platform/Text.h"

#include <memory>
#include <type_traits>

using namespace VekAgent;
using Platform::EqualsNoCase;

namespace {

// The protocol kinds the core keeps in each protocol object.
enum ProtocolKind : uint32_t {
    kDirectLink = 0,
    kUdpLocal = 1,
    kUdpWide = 2,
    kTcp = 3,
    kCustomTcp = 4,
};

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The element type of a named list (the lists hold their objects by an
// owning handle).
template <typename List>
using ItemOf = std::remove_cvref_t<decltype(std::declval<typename List::TNode&>().GetItem())>;

template <typename List, typename T> void AddOwned(List& list, T* object)
{
    list.Add(ItemOf<List>(object), false);
}

// Takes the object of that name out of the list and lets it go.
template <typename List> void RemoveNamed(List& list, std::wstring_view name)
{
    auto found = list.FindByName(name);
    if (!found)
        return;
    list.Remove(found);
    if constexpr (std::is_pointer_v<ItemOf<List>>)
        delete found;
}

void CopyOut(std::wstring* target, std::wstring_view text)
{
    if (target)
        *target = text;
}

} // namespace

TAgent::TAgent()
{
    LoadConfiguration();
}

TAgent::~TAgent()
{
    ClearCollections();
    UnloadPlugins();
}

// ---- Applications ---------------------------------------------------------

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

// ---- Host records ---------------------------------------------------------

bool TAgent::AddHost(std::wstring_view name, int32_t deviceId, int32_t groupId,
    std::wstring_view protocolName, std::wstring_view interfaceName, std::wstring_view address)
{
    TLock lock(m_collectionsLock);
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext()) {
        InfosHost* host = node->GetItem();
        if (EqualsNoCase(host->Name, name)) {
            m_hosts.Remove(host);
            delete host;
            break;
        }
    }
    m_hosts.Add(new InfosHost { std::wstring(name), deviceId, groupId, std::wstring(protocolName),
                    std::wstring(interfaceName), std::wstring(address) },
        false);
    return true;
}

bool TAgent::GetHost(std::wstring_view name, int32_t* deviceId, int32_t* groupId, std::wstring* protocolName,
    std::wstring* interfaceName, std::wstring* address)
{
    TLock lock(m_collectionsLock);
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext()) {
        const InfosHost* host = node->GetItem();
        if (!EqualsNoCase(host->Name, name))
            continue;
        if (deviceId)
            *deviceId = host->DeviceId;
        if (groupId)
            *groupId = host->GroupId;
        CopyOut(protocolName, host->ProtocolName);
        CopyOut(interfaceName, host->InterfaceName);
        CopyOut(address, host->Address);
        return true;
    }
    return false;
}

int32_t TAgent::GetHostCount()
{
    TLock lock(m_collectionsLock);
    return m_hosts.GetCount();
}

// ---- Factories ------------------------------------------------------------

bool TAgent::AddProtocol(
    std::wstring_view name, std::wstring_view type, int32_t version, std::wstring_view settings)
{
    TLock lock(m_collectionsLock);
    // FIXME: the listeners and connections on the replaced protocol go with
    // the agent's links.
    RemoveNamed(m_protocols, name);

    uint32_t kind = 0;
    if (EqualsNoCase(type, L"VEKLINK")) {
        kind = kDirectLink;
    } else if (EqualsNoCase(type, L"VEKNETUDP") || StartsWithNoCase(type, L"VEKNETUDPL")) {
        kind = kUdpLocal;
    } else if (StartsWithNoCase(type, L"VEKNETUDPW")) {
        kind = kUdpWide;
    } else if (EqualsNoCase(type, L"VEKNETTCP")) {
        kind = kTcp;
        version = 20;
    } else if (EqualsNoCase(type, L"CUSTOMTCP")) {
        AddOwned(m_protocols, new TProtocolCustom(name, kCustomTcp));
        return true;
    } else {
        return false;
    }
    if (version == 0)
        version = 31;
    if (version == 14 || version == 20)
        return false;
    AddOwned(m_protocols, new TProtocol31(name, kind, settings));
    return true;
}

bool TAgent::AddInterface(
    std::wstring_view name, std::wstring_view type, std::wstring_view deviceName, std::wstring_view settings)
{
    TLock lock(m_collectionsLock);
    RemoveNamed(m_interfaces, name);
    if (EqualsNoCase(type, L"DIRECT"))
        AddOwned(m_interfaces, new TInterfaceDirect(name, deviceName));
    else if (EqualsNoCase(type, L"PPP"))
        AddOwned(m_interfaces, new TInterfacePPP(name, deviceName, settings));
    else if (EqualsNoCase(type, L"GPRS"))
        AddOwned(m_interfaces, new TInterfaceGPRS(name, deviceName, settings));
    else if (EqualsNoCase(type, L"Default"))
        AddOwned(m_interfaces, new TInterfaceDefault(name));
    else
        return false; // FIXME: "MODEM" comes with the modem interface
    return true;
}

// FIXME: devices come with the agent's links; until then every type is
// refused as an unknown one.
bool TAgent::AddDevice(std::wstring_view, std::wstring_view, std::wstring_view)
{
    return false;
}

// ---- Read-backs -----------------------------------------------------------

bool TAgent::GetProtocol(std::wstring_view name, std::wstring* type, int32_t* version, std::wstring* settings)
{
    TLock lock(m_collectionsLock);
    auto protocol = m_protocols.FindByName(name);
    if (!protocol)
        return false;
    static constexpr const wchar_t* kTypeTexts[] = { L"VEKLINK", L"VEKNETUDPL", L"VEKNETUDPW", L"VEKNETTCP" };
    const uint32_t kind = protocol->GetVersion();
    if (kind < std::size(kTypeTexts))
        CopyOut(type, kTypeTexts[kind]);
    const auto* protocol31 = dynamic_cast<const TProtocol31*>(&*protocol);
    if (!protocol31)
        return false; // a custom protocol has no version or settings to tell
    if (version)
        *version = 31;
    CopyOut(settings, protocol31->Describe());
    return true;
}

bool TAgent::GetInterface(
    std::wstring_view name, std::wstring* type, std::wstring* device, std::wstring* settings)
{
    TLock lock(m_collectionsLock);
    auto interface = m_interfaces.FindByName(name);
    if (!interface)
        return false;
    if (const auto* direct = dynamic_cast<const TInterfaceDirect*>(&*interface)) {
        CopyOut(type, L"DIRECT");
        CopyOut(device, direct->GetDeviceName());
        CopyOut(settings, L"");
        return true;
    }
    if (const auto* detect = dynamic_cast<const TInterfaceDetect*>(&*interface)) {
        if (EqualsNoCase(detect->GetType(), L"Default"))
            return false;
        CopyOut(type, detect->GetType());
        CopyOut(device, detect->GetEntryName());
        std::wstring status;
        if (!detect->GetRasStatus(status))
            status.clear();
        CopyOut(settings, status);
        return true;
    }
    return false;
}

// FIXME: devices come with the agent's links (plug-in devices and the serial
// device describe themselves there).
bool TAgent::GetDevice(std::wstring_view, std::wstring*, std::wstring*)
{
    return false;
}

bool TAgent::GetHostDeviceType(std::wstring_view host, std::wstring* type)
{
    // A host without a protocol name is refused; a host whose protocol is
    // unknown or has a device of its own answers true with nothing written.
    std::wstring protocolName;
    std::wstring interfaceName;
    if (!GetHost(host, nullptr, nullptr, &protocolName, &interfaceName, nullptr) || protocolName.empty())
        return false;
    std::wstring deviceName;
    {
        TLock lock(m_collectionsLock);
        auto protocol = m_protocols.FindByName(protocolName);
        if (!protocol || protocol->GetVersion() != kDirectLink)
            return true;
        auto interface = m_interfaces.FindByName(interfaceName.empty() ? L"Default" : interfaceName);
        const auto* direct = interface ? dynamic_cast<const TInterfaceDirect*>(&*interface) : nullptr;
        if (!direct)
            return true;
        deviceName = direct->GetDeviceName().empty() ? L"Default" : direct->GetDeviceName();
    }
    return GetDevice(deviceName, type, nullptr);
}

// ---- Host sessions --------------------------------------------------------

// FIXME: connections, devices and listeners come with the agent's links;
// until then no host can be reached.
bool TAgent::Connect(std::wstring_view, std::wstring_view, int32_t, int32_t, void**, int32_t*)
{
    TLock lock(m_connectLock);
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

// ---- Reset and the loader -------------------------------------------------

void TAgent::ClearCollections()
{
    TLock lock(m_collectionsLock);
    m_protocols.Clear();
    m_interfaces.Clear();
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext())
        delete node->GetItem();
    m_hosts.Clear();
}

void TAgent::UnloadPlugins()
{
    m_devicePlugins.Clear();
    m_hostPlugins.Clear();
}

bool TAgent::Reset()
{
    {
        TLock lock(m_connectLock);
        ClearCollections();
        UnloadPlugins();
    }
    LoadConfiguration();
    return true;
}

bool TAgent::LoadConfiguration()
{
    LoadPlugins(GetPluginFolder(), m_hostPlugins, m_devicePlugins);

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

    if (auto ini = AgentIni::Load(AgentIni::GetPath()))
        ApplyConfiguration(*ini);
    return true;
}

void TAgent::ApplyConfiguration(const AgentIni& ini)
{
    if (const auto& basePort = ini.GetBasePort(); basePort && (*basePort & 0xFFFF) != 0)
        m_basePort = *basePort & 0xFFFF;
    for (const AgentIni::Object& object : ini.GetObjects()) {
        switch (object.Kind) {
        case AgentIni::ObjectKind::Host:
            AddHost(object.Name, object.DeviceId, object.GroupId, object.Protocol, object.Interface,
                object.Address);
            break;
        case AgentIni::ObjectKind::Protocol:
            AddProtocol(object.Name, object.Type, object.Version, object.Settings);
            break;
        case AgentIni::ObjectKind::Interface:
            AddInterface(object.Name, object.Type, object.Device, object.Settings);
            break;
        case AgentIni::ObjectKind::Device:
            AddDevice(object.Name, object.Type, object.Settings);
            break;
        }
    }
    for (const AgentIni::Application& entry : ini.GetApplications()) {
        TVekApplication* application = RegisterApplication(entry.Name);
        if (entry.DeviceId != 0 || entry.GroupId != 0)
            SetApplicationAddress(*application, entry.DeviceId, entry.GroupId);
        for (const std::wstring& host : entry.Hosts)
            application->Connect(host, L"", nullptr);
    }
}
