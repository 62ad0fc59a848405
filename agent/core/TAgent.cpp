// Divisions: construction and destruction; applications; host records;
// the factories; the read-backs; host sessions; reset and the loader.
#include "core/TAgent.h"

#include "core/AgentTrace.h"
#include "core/HostAddresses.h"
#include "core/PluginLoading.h"
#include "core/TLock.h"
#include "links/TDeviceSerial.h"
#include "links/TDeviceUSB.h"
#include "links/TDeviceTCP.h"
#include "links/TDeviceUDP.h"
#include "links/TInterfaceDetect.h"
#include "links/TInterfaceDirect.h"
#include "links/TInterfaceModem.h"
#include "links/TProtocol31.h"
#include "links/TProtocolCustom.h"

#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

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

// The size check comes first so a shorter text never matches a longer prefix: "VEKNETUDP" (9
// chars) against "VEKNETUDPL" (10 chars) answers false, which is why AddProtocol tests that exact
// name on its own.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Takes the object of that name out of the list; answers it (null: none).
template <typename List> auto TakeNamed(List& list, std::wstring_view name)
{
    // Answers the shared object even after removing it, so the caller can still end whatever used
    // it once the collection lock is released.
    auto found = list.FindByName(name);
    if (found)
        list.Remove(found);
    return found;
}

// A null target means the caller does not want that field; the read-backs pass their optional
// out-parameters straight through.
void CopyOut(std::wstring* target, std::wstring_view text)
{
    if (target)
        *target = text;
}

} // namespace

TAgent::TAgent()
    : m_receiver(std::make_unique<THostReceiver>(m_incoming, m_hostPlugins))
{
    // The receiver is started with references to the incoming queue and the host plug-in list,
    // before LoadConfiguration fills the plug-ins and links; Reset stops it in ClearLinks and
    // starts it again only after reloading.
    m_receiver->Start();
    LoadConfiguration();
}

TAgent::~TAgent()
{
    // All link objects (listeners, receiver, connections, devices, protocols, interfaces, hosts)
    // are cleared before the plug-in lists go, and the incoming queue is emptied last; a null
    // in-use list means nothing is recorded or waited for.
    ClearLinks(nullptr);
    UnloadPlugins();
    m_incoming.Clear();
}

// ---- Applications ---------------------------------------------------------

TVekApplication* TAgent::RegisterApplication(std::wstring_view name)
{
    // The applications lock is held across the find-or-add, so two callers registering the same
    // name get the same object.
    TLock lock(m_applicationsLock);
    // Find-or-add: an existing application keeps its address and connection.
    return &m_applications.Add(TVekApplication(this, name), true)->GetItem();
}

bool TAgent::SetApplicationAddress(TVekApplication& application, int32_t deviceId, int32_t groupId)
{
    // An id the host frames cannot carry would leave the application unable
    // to send: it is refused here, not at every Send.
    if (!IsApplicationId(deviceId) || !IsApplicationId(groupId))
        return false;
    TLock lock(m_applicationsLock);
    // Any application already on the pair refuses it, the one being set included, so setting an
    // application again to its current pair answers false.
    for (auto* node = m_applications.GetHead(); node; node = node->GetNext()) {
        const TVekApplication& other = node->GetItem();
        if (other.GetDeviceId() == deviceId && other.GetGroupId() == groupId)
            return false;
    }
    // Listeners and connections still filed under the new pair are ended before the application
    // takes it, so it starts with none; this runs under the applications lock.
    m_listeners.RemoveByOwner(deviceId, groupId);
    m_connections.RemoveByOwner(deviceId, groupId);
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
    // Names match without case; only the first match is replaced, and the new record is appended,
    // so a replaced host moves to the end of the list.
    bool replaced = false;
    {
        TLock lock(m_collectionsLock);
        for (auto* node = m_hosts.GetHead(); node; node = node->GetNext()) {
            InfosHost* host = node->GetItem();
            if (EqualsNoCase(host->Name, name)) {
                m_hosts.Remove(host);
                delete host;
                replaced = true;
                break;
            }
        }
        // Host records are raw heap objects owned by the list: they are deleted here on replace
        // and in ClearLinks.
        m_hosts.Add(new InfosHost { std::wstring(name), deviceId, groupId, std::wstring(protocolName),
                        std::wstring(interfaceName), std::wstring(address) },
            false);
    }
    // The connections to the host as it was end (outside the lock: their
    // threads are waited for).
    if (replaced)
        m_connections.RemoveByName(name);
    // Always true; AddHost refuses nothing, not even an empty name.
    return true;
}

// Every out-parameter may be null; the first record whose name matches without case answers.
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
    // The old protocol is taken out under the lock, but its listeners and connections are ended
    // outside it. If the new type is then refused, the old protocol stays removed.
    std::shared_ptr<TProtocol> old;
    {
        TLock lock(m_collectionsLock);
        old = TakeNamed(m_protocols, name);
    }
    if (old) {
        m_listeners.RemoveByProtocol(old.get());
        m_connections.RemoveByProtocol(old.get());
    }
    // Locked again for the build-and-add; between the two locks another caller could add the same
    // name.
    TLock lock(m_collectionsLock);

    // Types match without case. For example, the "VekNetUDPLan" used by LoadConfiguration fails
    // the exact "VEKNETUDP" test but starts with "VEKNETUDPL", so it becomes kUdpLocal.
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
        // A custom protocol takes neither version nor settings and is added without the version
        // checks below.
        m_protocols.Add(std::make_shared<TProtocolCustom>(name, kCustomTcp), false);
        return true;
    } else {
        return false;
    }
    // Version 0 means 31. Versions 14 and 20 are refused; every other value builds a TProtocol31,
    // which is handed only the kind and settings, so GetProtocol answers 31 whatever was given.
    if (version == 0)
        version = 31;
    if (version == 14 || version == 20)
        return false;
    m_protocols.Add(std::make_shared<TProtocol31>(name, kind, settings), false);
    return true;
}

bool TAgent::AddInterface(
    std::wstring_view name, std::wstring_view type, std::wstring_view deviceName, std::wstring_view settings)
{
    TLock lock(m_collectionsLock);
    // The old interface of that name goes even when the new type is refused. Unlike AddProtocol,
    // no listeners or connections are ended here.
    TakeNamed(m_interfaces, name);
    std::shared_ptr<TInterface> interface;
    if (EqualsNoCase(type, L"DIRECT"))
        interface = std::make_shared<TInterfaceDirect>(name, deviceName);
    else if (EqualsNoCase(type, L"PPP"))
        interface = std::make_shared<TInterfacePPP>(name, deviceName, settings);
    else if (EqualsNoCase(type, L"GPRS"))
        interface = std::make_shared<TInterfaceGPRS>(name, deviceName, settings);
    else if (EqualsNoCase(type, L"Default"))
        interface = std::make_shared<TInterfaceDefault>(name);
    else if (EqualsNoCase(type, L"MODEM"))
        interface = std::make_shared<TInterfaceModem>(name, deviceName,
            [this](std::wstring_view device) { return FindDevice(device); }, settings);
    else
        return false;
    m_interfaces.Add(interface, false);
    return true;
}

TDevice* TAgent::MakeOwnDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    // Any type starting with "COM" is also the port name, so "COM3" opens port COM3. The caller
    // takes ownership of the raw device; null means the type is none of the agent's own.
    if (StartsWithNoCase(type, L"COM"))
        return new TDeviceSerial(name, type, std::wstring(settings).c_str());
    // The terminal names no port for its internal modem: the serial device
    // has none, and does not open.
    if (EqualsNoCase(type, L"IMODEM"))
        return new TDeviceSerial(name, L"", std::wstring(settings).c_str());
    if (EqualsNoCase(type, L"USB"))
        return new TDeviceUSB(name, settings);
    return nullptr;
}

bool TAgent::AddDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    // The device of that name goes first, with its listeners and connections, even when the new
    // type is then refused.
    if (auto old = FindDevice(name))
        RemoveDevice(old);
    TDevice* device = nullptr;
    {
        std::shared_lock plugins(m_pluginsLock);
        // Device plug-ins are asked before the agent's own kinds, so a plug-in can claim "USB" or
        // a "COM" type; a shared lock lets the read-backs ask plug-ins at the same time.
        device = m_devicePlugins.CreateDevice(name, type, settings);
    }
    if (!device)
        device = MakeOwnDevice(name, type, settings);
    if (!device)
        return false;
    // From here on the device is shared, so listeners and connections can keep it alive after it
    // leaves the list.
    AddSharedDevice(TDevice::Share(device));
    return true;
}

int32_t TAgent::GetDeviceCount()
{
    TLock lock(m_collectionsLock);
    return m_devices.GetCount();
}

std::shared_ptr<TDevice> TAgent::FindDevice(std::wstring_view name)
{
    TLock lock(m_collectionsLock);
    // Answers a shared reference, so the caller keeps the device after the lock is released even
    // if it is removed meanwhile.
    return m_devices.FindByName(name);
}

void TAgent::AddSharedDevice(std::shared_ptr<TDevice> device)
{
    TLock lock(m_collectionsLock);
    m_devices.Add(std::move(device), false);
}

void TAgent::RemoveDevice(const std::shared_ptr<TDevice>& device)
{
    // Users of the device end first, outside the collection lock; only then does the device leave
    // the list.
    m_listeners.RemoveByDevice(device.get());
    m_connections.RemoveByDevice(device.get());
    TLock lock(m_collectionsLock);
    m_devices.Remove(device);
}

// ---- Read-backs -----------------------------------------------------------

bool TAgent::GetProtocol(std::wstring_view name, std::wstring* type, int32_t* version, std::wstring* settings)
{
    TLock lock(m_collectionsLock);
    auto protocol = m_protocols.FindByName(name);
    if (!protocol)
        return false;
    // Indexed by kind, not by protocol version: kCustomTcp (4) is past the end, so a custom
    // protocol writes no type and then answers false at the cast below.
    static constexpr const wchar_t* kTypeTexts[] = { L"VEKLINK", L"VEKNETUDPL", L"VEKNETUDPW", L"VEKNETTCP" };
    const uint32_t kind = protocol->GetVersion();
    if (kind < std::size(kTypeTexts))
        CopyOut(type, kTypeTexts[kind]);
    const auto* protocol31 = dynamic_cast<const TProtocol31*>(&*protocol);
    if (!protocol31)
        return false; // a custom protocol has no version or settings to tell
    // Every TProtocol31 reports 31, whatever version AddProtocol was given.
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
    // The casts are tried in this order. Modem and direct interfaces report fixed type texts, and
    // a direct one has no settings.
    if (const auto* modem = dynamic_cast<const TInterfaceModem*>(&*interface)) {
        CopyOut(type, L"MODEM");
        CopyOut(device, modem->GetDeviceName());
        CopyOut(settings, modem->Describe());
        return true;
    }
    if (const auto* direct = dynamic_cast<const TInterfaceDirect*>(&*interface)) {
        CopyOut(type, L"DIRECT");
        CopyOut(device, direct->GetDeviceName());
        CopyOut(settings, L"");
        return true;
    }
    if (const auto* detect = dynamic_cast<const TInterfaceDetect*>(&*interface)) {
        // The interface typed "Default" answers false, as if it did not exist.
        if (EqualsNoCase(detect->GetType(), L"Default"))
            return false;
        CopyOut(type, detect->GetType());
        CopyOut(device, detect->GetEntryName());
        std::wstring status;
        // When the RAS status cannot be read, the settings come back empty but the call still
        // answers true.
        if (!detect->GetRasStatus(status))
            status.clear();
        CopyOut(settings, status);
        return true;
    }
    return false;
}

bool TAgent::GetDevice(std::wstring_view name, std::wstring* type, std::wstring* settings)
{
    // The device is found and held before the plug-in lock is taken, so the two locks are never
    // held together here.
    const auto device = FindDevice(name);
    if (!device)
        return false;
    {
        std::shared_lock plugins(m_pluginsLock);
        // A plug-in that recognises the device describes it. Otherwise only serial devices can be
        // described, so the agent's own USB device answers false.
        if (m_devicePlugins.DescribeDevice(device.get(), type, settings))
            return true;
    }
    if (const auto* serial = dynamic_cast<const TDeviceSerial*>(device.get())) {
        CopyOut(type, serial->GetPortName());
        CopyOut(settings, serial->Describe());
        return true;
    }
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
        // Only a direct-link protocol leads to a device of the host. For example, the built-in
        // "VekAgentUSB" host resolves through its direct interface to GetDevice("VekAgentUSB").
        if (!protocol || protocol->GetVersion() != kDirectLink)
            return true;
        auto interface = m_interfaces.FindByName(interfaceName.empty() ? L"Default" : interfaceName);
        const auto* direct = interface ? dynamic_cast<const TInterfaceDirect*>(&*interface) : nullptr;
        if (!direct)
            return true;
        // An empty device name on a direct interface means the device named "Default";
        // PrepareDevice follows the same rule.
        deviceName = direct->GetDeviceName().empty() ? L"Default" : direct->GetDeviceName();
    }
    // Called after the collection lock is released, because GetDevice takes the plug-in lock.
    return GetDevice(deviceName, type, nullptr);
}

// ---- Host sessions --------------------------------------------------------

namespace {

// Longest link header, in bytes after conversion to ANSI, that Connect hands to a protocol.
constexpr size_t kLinkHeaderBytes = 64;
// Size in wide chars of the buffer an interface writes its local address into.
constexpr size_t kLocalAddressChars = 128;

} // namespace

std::shared_ptr<TDevice> TAgent::PrepareDevice(uint32_t kind, const TInterface* interface,
    const std::wstring& localName, const std::wstring& protocolName)
{
    // Kinds without a case here, kTcp among them, get no device, and Connect then answers false.
    switch (kind) {
    case kDirectLink: {
        const auto* direct = dynamic_cast<const TInterfaceDirect*>(interface);
        if (!direct)
            return nullptr;
        // A null answer means no device of that name exists.
        return FindDevice(direct->GetDeviceName().empty() ? L"Default" : direct->GetDeviceName());
    }
    case kUdpLocal:
    case kUdpWide: {
        // A fresh device on the local port: the one there before goes with
        // its listeners and connections.
        if (auto old = FindDevice(localName))
            RemoveDevice(old);
        // The local UDP kind gets a TDeviceUDPDual and the wide kind a plain TDeviceUDP, both
        // named after the local address.
        std::shared_ptr<TDevice> device = kind == kUdpLocal ? TDevice::Share(new TDeviceUDPDual(localName))
                                                            : TDevice::Share(new TDeviceUDP(localName));
        AddSharedDevice(device);
        return device;
    }
    case kCustomTcp: {
        // One device per custom protocol, made by the first connect and used
        // by every later one.
        auto device = FindDevice(protocolName);
        // A device of that name that is not TCP is replaced, and its listeners and connections end
        // with it.
        if (device && dynamic_cast<TDeviceTCP*>(device.get()))
            return device;
        if (device)
            RemoveDevice(device);
        device = TDevice::Share(new TDeviceTCP(protocolName));
        AddSharedDevice(device);
        return device;
    }
    default:
        return nullptr;
    }
}

bool TAgent::Connect(std::wstring_view hostName, std::wstring_view linkHeader, int32_t ownerId,
    int32_t ownerGroup, std::shared_ptr<TConnection>* result, int32_t* status)
{
    // Refused before any lock is taken, so invalid ids never touch the collections.
    if (!IsApplicationId(ownerId) || !IsApplicationId(ownerGroup))
        return false; // no session could carry them: nothing opens
    // Serialises Connect with other Connects and with Reset, which holds the same lock while it
    // tears everything down.
    TLock connectLock(m_connectLock);
    InfosHost host;
    std::shared_ptr<TProtocol> protocol;
    std::shared_ptr<TInterface> interface;
    {
        TLock lock(m_collectionsLock);
        const InfosHost* found = nullptr;
        for (auto* node = m_hosts.GetHead(); node && !found; node = node->GetNext())
            if (EqualsNoCase(node->GetItem()->Name, hostName))
                found = node->GetItem();
        if (!found)
            return false;
        // Copied so the host record can be replaced or deleted once the collection lock is
        // released.
        host = *found;
        if (!host.ProtocolName.empty())
            protocol = m_protocols.FindByName(host.ProtocolName);
        // A host with no protocol name, or naming an unknown one, falls back to the protocol named
        // "Default".
        if (!protocol)
            protocol = m_protocols.FindByName(L"Default");
        interface = m_interfaces.FindByName(host.InterfaceName.empty() ? L"Default" : host.InterfaceName);
    }
    if (!protocol)
        return false;
    if (!linkHeader.empty()) {
        // The header is set on the protocol object itself, which every host naming that protocol
        // shares; longer text is cut to kLinkHeaderBytes.
        std::string bytes = Platform::WideToAnsi(linkHeader);
        bytes.resize(std::min(bytes.size(), kLinkHeaderBytes));
        protocol->SetLinkHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    // An existing connection is answered only while a listener still serves its device; its
    // interface is asked to connect again and the result is ignored. Otherwise a new connection is
    // built below.
    if (auto existing = m_connections.FindByName(host.Name, ownerId, ownerGroup)) {
        if (const auto& existingInterface = existing->GetInterface())
            existingInterface->Connect();
        if (m_listeners.HasDevice(existing->GetDevice().get())) {
            if (result)
                *result = existing;
            return true;
        }
    }

    // Local and remote addresses are derived from the host record, the base port and the owner's
    // group.
    const HostAddresses addresses = HostAddresses::For(host, GetBasePort(), ownerGroup);
    const uint32_t kind = protocol->GetVersion();
    std::shared_ptr<TDevice> device
        = PrepareDevice(kind, interface.get(), addresses.LocalName, protocol->GetName());
    if (!device)
        return false;
    // Listeners matching this device and local name are removed before the interface connects and
    // a new listener starts.
    m_listeners.RemoveMatching(*device, addresses.LocalName.c_str());
    if (interface && !interface->Connect()) {
        uint32_t code = 0;
        // The status is written only when the interface can report a last result; the call answers
        // false either way.
        if (interface->GetLastResult(&code) && status)
            *status = static_cast<int32_t>(code);
        return false;
    }
    if (!device->Open(addresses.LocalName.c_str()))
        return false;
    m_listeners.AddAndStart(std::make_shared<TDeviceListener>(TDeviceListener::TParts {
        &m_connections, &m_incoming, &m_hostPlugins, device, protocol, ownerId, ownerGroup }));

    wchar_t localAddress[kLocalAddressChars] = {};
    // The zeroed buffer is passed to CreateTarget only when the interface reports a local address;
    // otherwise null is passed.
    const bool hasLocalAddress = interface && interface->GetLocalAddress(localAddress, kLocalAddressChars);
    TConnection::TParts parts;
    parts.Name = host.Name;
    parts.OwnerId = ownerId;
    parts.OwnerGroup = ownerGroup;
    parts.Device = device;
    parts.Target = device->CreateTarget(addresses.Remote.c_str(), hasLocalAddress ? localAddress : nullptr);
    parts.Interface = interface;
    parts.Protocol = protocol;
    // A host group of 0 means the owner's own group: a host with GroupId 0 reached by an owner in
    // group 7 gets a session to group 7.
    parts.Session = protocol->CreateSession(
        ownerId, ownerGroup, host.DeviceId, host.GroupId != 0 ? host.GroupId : ownerGroup);
    parts.Plugins = &m_hostPlugins;
    // FindOrAdd may answer a connection already stored under the same key instead of the new one;
    // whichever is stored is opened and returned.
    auto stored = m_connections.FindOrAdd(std::make_shared<TConnection>(std::move(parts)));
    stored->Open();
    if (result)
        *result = std::move(stored);
    return true;
}

bool TAgent::Disconnect(std::wstring_view host, int32_t ownerId, int32_t ownerGroup)
{
    const auto connection = m_connections.FindByName(host, ownerId, ownerGroup);
    if (!connection)
        return false;
    connection->ClearLinkHeader();
    // The listener on the device goes only when no other connection still uses that device.
    m_connections.Remove(connection);
    const TDevice* device = connection->GetDevice().get();
    if (!m_connections.HasDevice(device))
        m_listeners.RemoveByDevice(device);
    return true;
}

bool TAgent::Listen(std::wstring_view deviceType)
{
    TDevice* made = nullptr;
    {
        std::shared_lock plugins(m_pluginsLock);
        // The device is made only to match listeners against: it is never opened or stored, and is
        // dropped when this returns. Any type the agent cannot make answers false.
        made = m_devicePlugins.CreateDevice(L"", deviceType, L"");
    }
    if (!made)
        made = MakeOwnDevice(L"", deviceType, L"");
    if (!made)
        return false;
    const std::shared_ptr<TDevice> test = TDevice::Share(made);
    m_listeners.RemoveMatching(*test, nullptr);
    return true;
}

// ---- Reset and the loader -------------------------------------------------

bool TAgent::ClearLinks(TInUse* inUse)
{
    // Listeners stop before the receiver and the connections, so no new connection is made from
    // the device side while the lists empty.
    m_listeners.Clear();
    const bool receiverEnded = m_receiver->Stop();
    m_connections.RemoveWhere([](const TConnection&) { return true; },
        [&](TConnection& removed) {
            if (inUse)
                inUse->Connections.push_back(removed.weak_from_this());
        });
    TLock lock(m_collectionsLock);
    if (inUse) {
        for (auto* node = m_devices.GetHead(); node; node = node->GetNext())
            inUse->Devices.push_back(node->GetItem());
    }
    m_devices.Clear();
    m_protocols.Clear();
    m_interfaces.Clear();
    // Hosts are raw pointers and are deleted before the list drops them; the other lists hold
    // shared objects.
    for (auto* node = m_hosts.GetHead(); node; node = node->GetNext())
        delete node->GetItem();
    m_hosts.Clear();
    // The answer is the receiver's Stop result; Reset unloads libraries only when it is true.
    return receiverEnded;
}

void TAgent::UnloadPlugins(bool unload)
{
    std::unique_lock plugins(m_pluginsLock);
    if (unload) {
        m_devicePlugins.Clear();
        m_hostPlugins.Clear();
    } else {
        // The base-class Clear only empties the lists; Reset uses this path when link objects are
        // still held, so their libraries stay loaded.
        m_devicePlugins.TSortedList::Clear();
        m_hostPlugins.TSortedList::Clear();
    }
}

void TAgent::LoadPluginsLocked()
{
    // Exclusive, so no device is created or described while the lists are being filled.
    std::unique_lock plugins(m_pluginsLock);
    LoadPlugins(GetPluginFolder(), m_hostPlugins, m_devicePlugins);
}

namespace {

// Waits up to ms of real time (other threads are letting go, whatever the
// platform's clock says) until nothing in items is held any more.
template <typename Weak> bool WaitUntilReleased(const std::vector<Weak>& items, uint32_t ms)
{
    // One deadline covers all items together, not each item: with three held items and 500 ms, the
    // whole wait ends by 500 ms. Each check polls every 2 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (const Weak& item : items) {
        while (!item.expired()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

} // namespace

bool TAgent::Reset()
{
    // No Connect can run while links are torn down and reloaded.
    TLock connectLock(m_connectLock);
    TInUse inUse;
    const bool receiverEnded = ClearLinks(&inUse);
    // A connection an exchange still holds calls no plug-in from here on:
    // its exchange ends and its sender lets it go.
    for (const auto& weak : inUse.Connections)
        if (const auto connection = weak.lock())
            connection->DetachPlugins();
    // A device or connection still held may run plug-in code (a plug-in's
    // device, a plug-in called back): such libraries stay loaded.
    const bool released = receiverEnded && WaitUntilReleased(inUse.Connections, kResetWaitMs)
        && WaitUntilReleased(inUse.Devices, kResetWaitMs);
    if (!released)
        AgentTrace(L"Reset: link objects still in use; the plug-in libraries stay loaded");
    UnloadPlugins(released);
    m_incoming.Clear(); // also opens it again
    LoadConfiguration();
    m_receiver->Start();
    // Always true, whether or not the libraries could be unloaded.
    return true;
}

bool TAgent::LoadConfiguration()
{
    LoadPluginsLocked();

    // The built-in objects are made before the ini file is read, so an ini entry with the same
    // name replaces them, since each Add replaces by name.
    TVekApplication* own = RegisterApplication(L"VekAgent");
    own->SetAddress(255, 255);
    AddHost(L"VekAgent", 0, 0, L"VekAgent", L"", L"");
    AddProtocol(L"VekAgent", L"VekNetUDPLan", 0, L"");
    // At this point no "Default" interface exists yet; it is added two lines below.
    own->Connect(L"VekAgent", L"", nullptr);
    AddProtocol(L"Default", L"VekNetUDPLan", 0, L"");
    AddInterface(L"Default", L"Default", L"", L"");
    AddHost(L"VekAgentUSB", 0, 0, L"VekAgentUSB", L"VekAgentUSB", L"");
    AddProtocol(L"VekAgentUSB", L"VekLink", 0, L"");
    AddInterface(L"VekAgentUSB", L"Direct", L"VekAgentUSB", L"");
    AddDevice(L"VekAgentUSB", L"USB", L"");

    // Without a loadable ini file only the built-in objects exist.
    if (auto ini = AgentIni::Load(AgentIni::GetPath()))
        ApplyConfiguration(*ini);
    return true;
}

void TAgent::ApplyConfiguration(const AgentIni& ini)
{
    // Only the low 16 bits are used, and a result of 0 keeps the current port: 0x10050 gives 0x50
    // (80), while 65536 gives 0 and is ignored.
    if (const auto& basePort = ini.GetBasePort(); basePort && (*basePort & 0xFFFF) != 0)
        m_basePort = *basePort & 0xFFFF;
    // Objects are applied in file order, and every refusal is ignored. A host may name a protocol
    // listed later, since names are resolved only at Connect.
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
        // The address is set only when either id is nonzero, and a refusal from
        // SetApplicationAddress is ignored; the listed hosts are connected regardless.
        if (entry.DeviceId != 0 || entry.GroupId != 0)
            SetApplicationAddress(*application, entry.DeviceId, entry.GroupId);
        for (const std::wstring& host : entry.Hosts)
            application->Connect(host, L"", nullptr);
    }
}
