// The agent's single core object: the registered client applications, the
// configured host records and the operations the per-application interface
// and the RPC server call.
//
// Built by the agent's main function before the RPC server and destroyed
// after the server's workers are joined. Its operations are called from the
// RPC workers at once: the application list and the host records are each
// guarded by a lock of their own.
//
// Not yet here: devices, network interfaces, protocols, connections,
// listeners and plug-ins come with the agent's links. Until then their
// factories refuse every type, their read-backs find nothing and Connect
// finds no way to a host, exactly as for an unknown type or host.
#pragma once

#include "core/InfosHost.h"
#include "core/TCriticalSection.h"
#include "core/TList.h"
#include "core/TVekApplication.h"

#include <cstdint>
#include <string>
#include <string_view>

class TAgent {
public:
    TAgent();
    ~TAgent();
    TAgent(const TAgent&) = delete;
    TAgent& operator=(const TAgent&) = delete;

    // The registered application of that name (case ignored), added when new.
    TVekApplication* RegisterApplication(std::wstring_view name);
    // False when another application already has the pair.
    bool SetApplicationAddress(TVekApplication& application, int32_t deviceId, int32_t groupId);

    bool AddHost(std::wstring_view name, int32_t deviceId, int32_t groupId,
                 std::wstring_view protocolName, std::wstring_view interfaceName,
                 std::wstring_view address);
    bool GetHost(std::wstring_view name, int32_t* deviceId, int32_t* groupId,
                 std::wstring* protocolName, std::wstring* interfaceName, std::wstring* address);
    bool AddProtocol(std::wstring_view name, std::wstring_view type, int32_t version,
                     std::wstring_view settings);
    bool AddInterface(std::wstring_view name, std::wstring_view type, std::wstring_view deviceName,
                      std::wstring_view settings);
    bool AddDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    bool GetProtocol(std::wstring_view name, std::wstring* type, int32_t* version,
                     std::wstring* settings);
    bool GetInterface(std::wstring_view name, std::wstring* type, std::wstring* device,
                      std::wstring* settings);
    bool GetDevice(std::wstring_view name, std::wstring* type, std::wstring* settings);
    bool GetHostDeviceType(std::wstring_view host, std::wstring* type);
    bool Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t deviceId,
                 int32_t groupId, void** connection, int32_t* status);
    bool Disconnect(std::wstring_view host, int32_t deviceId, int32_t groupId);
    bool Listen(std::wstring_view deviceType);

    // Empties the host records and loads the configuration again; the
    // applications stay.
    bool Reset();
    bool LoadConfiguration();

    [[nodiscard]] int32_t GetBasePort() const { return m_basePort; }
    [[nodiscard]] int32_t GetApplicationCount();
    [[nodiscard]] int32_t GetHostCount();

private:
    void ClearHosts();

    int32_t m_basePort = 5000;
    TCriticalSection m_applicationsLock;
    VekAgent::TList<TVekApplication> m_applications; // guarded by m_applicationsLock
    TCriticalSection m_hostsLock;
    VekAgent::TList<InfosHost*> m_hosts; // owned records; guarded by m_hostsLock
};
