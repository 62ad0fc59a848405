// The agent's single core object: the registered client applications, the
// loaded plug-ins, the configured host records, protocols and network
// interfaces, and the operations the per-application interface and the RPC
// server call: the factories that make link objects from type names, the
// read-backs, the host-session operations, and the loader that fills the core
// from the plug-ins, the built-in objects and "agent.ini".
//
// Built by the agent's main function before the RPC server and destroyed
// after the server's workers are joined. Its operations are called from the
// RPC workers at once. Locks: the application list has its own; one
// collections lock guards the host records, devices, protocols and
// interfaces (held only while a list is read or changed, never during a wait
// or a dial); the connections and the listeners lock themselves; the connect
// lock serialises Connect and is taken before the others. Devices,
// protocols, interfaces and connections are shared with their users, so a
// replaced object lives on until its last user lets it go. The plug-in lists
// change only in the loader, in Reset and in destruction, while the host
// receiver is stopped.
//
// Threads of the core: the host receiver (THostReceiver) and one listener
// per device, protocol and owner (TDeviceListener).
#pragma once

#include "core/AgentIni.h"
#include "core/InfosHost.h"
#include "core/TCriticalSection.h"
#include "core/TDevicePlugins.h"
#include "core/THostPlugins.h"
#include "core/THostReceiver.h"
#include "core/TList.h"
#include "core/TVekApplication.h"
#include "links/TConnection.h"
#include "links/TDeviceListener.h"
#include "links/TDevices.h"
#include "links/TInterfaces.h"
#include "links/TProtocols.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class TAgent {
public:
    static constexpr int32_t kDefaultBasePort = 5000;

    TAgent();
    ~TAgent();
    TAgent(const TAgent&) = delete;
    TAgent& operator=(const TAgent&) = delete;

    // The registered application of that name (case ignored), added when new.
    TVekApplication* RegisterApplication(std::wstring_view name);
    // False when another application already has the pair, or an id lies
    // outside 0..255 (IsApplicationId).
    bool SetApplicationAddress(TVekApplication& application, int32_t deviceId, int32_t groupId);

    // Replaces or adds a host record. Always true.
    bool AddHost(std::wstring_view name, int32_t deviceId, int32_t groupId, std::wstring_view protocolName,
        std::wstring_view interfaceName, std::wstring_view address);
    bool GetHost(std::wstring_view name, int32_t* deviceId, int32_t* groupId, std::wstring* protocolName,
        std::wstring* interfaceName, std::wstring* address);
    // Factories: an object of the name is removed first, also when the type
    // is then refused.
    bool AddProtocol(
        std::wstring_view name, std::wstring_view type, int32_t version, std::wstring_view settings);
    bool AddInterface(std::wstring_view name, std::wstring_view type, std::wstring_view deviceName,
        std::wstring_view settings);
    bool AddDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    bool GetProtocol(std::wstring_view name, std::wstring* type, int32_t* version, std::wstring* settings);
    bool GetInterface(
        std::wstring_view name, std::wstring* type, std::wstring* device, std::wstring* settings);
    bool GetDevice(std::wstring_view name, std::wstring* type, std::wstring* settings);
    bool GetHostDeviceType(std::wstring_view host, std::wstring* type);
    // False, with nothing opened, for an owner id outside 0..255.
    bool Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t deviceId, int32_t groupId,
        std::shared_ptr<VekAgent::TConnection>* connection, int32_t* status);
    bool Disconnect(std::wstring_view host, int32_t deviceId, int32_t groupId);
    bool Listen(std::wstring_view deviceType);

    // Empties the link objects, unloads the plug-ins and loads the
    // configuration again; the applications stay. Exchanges still under way
    // on other threads end (their senders get false) and let go of the
    // plug-ins first; a library whose code may still run after a bounded
    // wait (kResetWaitMs) is not unloaded but left loaded.
    bool Reset();
    static constexpr uint32_t kResetWaitMs = 5000;
    // Plug-ins, built-in objects, then "agent.ini" when it can be read.
    bool LoadConfiguration();

    [[nodiscard]] int32_t GetBasePort() const { return m_basePort.load(); }
    [[nodiscard]] int32_t GetApplicationCount();
    [[nodiscard]] int32_t GetHostCount();
    [[nodiscard]] int32_t GetDeviceCount();
    [[nodiscard]] VekAgent::THostPlugins& GetHostPlugins() { return m_hostPlugins; }
    [[nodiscard]] VekAgent::TDevicePlugins& GetDevicePlugins() { return m_devicePlugins; }
    [[nodiscard]] VekAgent::TIncomingQueue& GetIncomingQueue() { return m_incoming; }
    [[nodiscard]] VekAgent::TConnections& GetConnections() { return m_connections; }
    [[nodiscard]] VekAgent::TDeviceListeners& GetListeners() { return m_listeners; }
    [[nodiscard]] std::shared_ptr<VekAgent::TDevice> FindDevice(std::wstring_view name);

private:
    // Steps of Connect: the device for the protocol's kind (null: none).
    std::shared_ptr<VekAgent::TDevice> PrepareDevice(uint32_t kind, const VekAgent::TInterface* interface,
        const std::wstring& localName, const std::wstring& protocolName);
    // Takes a device out of the list with its listeners and connections.
    void RemoveDevice(const std::shared_ptr<VekAgent::TDevice>& device);
    void AddSharedDevice(std::shared_ptr<VekAgent::TDevice> device);
    // A device of one of the agent's own types (null: an unknown type).
    static VekAgent::TDevice* MakeOwnDevice(
        std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    void ApplyConfiguration(const VekAgent::AgentIni& ini);
    // What a reset took out of the lists and others may still hold.
    struct TInUse {
        std::vector<std::weak_ptr<VekAgent::TConnection>> Connections;
        std::vector<std::weak_ptr<VekAgent::TDevice>> Devices;
    };
    // Stops the listeners and the receiver and empties every link list; what
    // was taken out goes into inUse when given. False when the receiver did
    // not end in time.
    bool ClearLinks(TInUse* inUse);
    // The plug-ins are released and their libraries unloaded (unload set),
    // or only let go with their libraries left loaded.
    void UnloadPlugins(bool unload = true);
    // Loads the plug-ins under the plug-in lock.
    void LoadPluginsLocked();

    std::atomic<int32_t> m_basePort { kDefaultBasePort };
    TCriticalSection m_applicationsLock;
    VekAgent::TList<TVekApplication> m_applications; // guarded by m_applicationsLock
    // Changed only while no request is being served (load, reset,
    // destruction), under m_pluginsLock held exclusively; the device
    // plug-ins are asked under it held shared.
    std::shared_mutex m_pluginsLock;
    VekAgent::THostPlugins m_hostPlugins;
    VekAgent::TDevicePlugins m_devicePlugins;
    VekAgent::TDeviceListeners m_listeners; // locks itself
    VekAgent::TConnections m_connections; // locks itself
    TCriticalSection m_collectionsLock;
    VekAgent::TList<InfosHost*> m_hosts; // owned records; guarded by m_collectionsLock
    VekAgent::TDevices m_devices; // guarded by m_collectionsLock
    VekAgent::TProtocols m_protocols; // guarded by m_collectionsLock
    VekAgent::TInterfaces m_interfaces; // guarded by m_collectionsLock
    VekAgent::TIncomingQueue m_incoming; // filled by the listeners, emptied by the receiver
    TCriticalSection m_connectLock; // held by Connect and Reset; taken before the other locks
    std::unique_ptr<VekAgent::THostReceiver> m_receiver;
};
