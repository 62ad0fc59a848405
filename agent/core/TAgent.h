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
// collections lock guards the host records, protocols and interfaces (held
// only while a list is read or changed, never during a wait); the connect
// lock serialises Connect and is taken before the collections lock. The
// plug-in lists change only in the loader, in Reset and in destruction.
//
// Not yet here: devices, connections and listeners come with the agent's
// links. Until then the device factory refuses every type, the device
// read-back finds nothing and Connect finds no way to a host, exactly as for
// an unknown type or host.
#pragma once

#include "core/AgentIni.h"
#include "core/InfosHost.h"
#include "core/TCriticalSection.h"
#include "core/TDevicePlugins.h"
#include "core/THostPlugins.h"
#include "core/TList.h"
#include "core/TVekApplication.h"
#include "links/TInterfaces.h"
#include "links/TProtocols.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class TAgent {
public:
    static constexpr int32_t kDefaultBasePort = 5000;

    TAgent();
    ~TAgent();
    TAgent(const TAgent&) = delete;
    TAgent& operator=(const TAgent&) = delete;

    // The registered application of that name (case ignored), added when new.
    TVekApplication* RegisterApplication(std::wstring_view name);
    // False when another application already has the pair.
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
    bool Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t deviceId, int32_t groupId,
        void** connection, int32_t* status);
    bool Disconnect(std::wstring_view host, int32_t deviceId, int32_t groupId);
    bool Listen(std::wstring_view deviceType);

    // Empties the link objects, unloads the plug-ins and loads the
    // configuration again; the applications stay.
    bool Reset();
    // Plug-ins, built-in objects, then "agent.ini" when it can be read.
    bool LoadConfiguration();

    [[nodiscard]] int32_t GetBasePort() const { return m_basePort.load(); }
    [[nodiscard]] int32_t GetApplicationCount();
    [[nodiscard]] int32_t GetHostCount();
    [[nodiscard]] VekAgent::THostPlugins& GetHostPlugins() { return m_hostPlugins; }
    [[nodiscard]] VekAgent::TDevicePlugins& GetDevicePlugins() { return m_devicePlugins; }

private:
    void ApplyConfiguration(const VekAgent::AgentIni& ini);
    void ClearCollections();
    void UnloadPlugins();

    std::atomic<int32_t> m_basePort { kDefaultBasePort };
    TCriticalSection m_applicationsLock;
    VekAgent::TList<TVekApplication> m_applications; // guarded by m_applicationsLock
    // Changed only while no request is being served (load, reset, destruction).
    VekAgent::THostPlugins m_hostPlugins;
    VekAgent::TDevicePlugins m_devicePlugins;
    TCriticalSection m_collectionsLock;
    VekAgent::TList<InfosHost*> m_hosts; // owned records; guarded by m_collectionsLock
    VekAgent::TProtocols m_protocols; // guarded by m_collectionsLock
    VekAgent::TInterfaces m_interfaces; // guarded by m_collectionsLock
    TCriticalSection m_connectLock; // held by Connect; taken before m_collectionsLock
};
