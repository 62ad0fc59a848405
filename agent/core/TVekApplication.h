// One named client program of the agent ("VekRuntime", "VekAgent", every
// name of agent.ini's [Application]): its address pair and the connection
// its last Connect opened, with every IVekAgent operation forwarded to the
// core.
//
// Lives in the core's application list (by value) from its first
// registration until the core is destroyed; a core reset keeps it. RPC
// workers bound to the same name use one object at once, so the address
// pair is atomic and changed only under the core's application lock, and the
// current connection is a weak reference under a lock of its own: the core
// may end the connection at any time (reset, host replaced, address
// changed), and an exchange that has taken the connection keeps it alive
// until it is done. Applications are equal when their names are, case
// ignored.
#pragma once

#include "rpc/IVekAgent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TAgent;
namespace VekAgent {
class TConnection;
}

class TVekApplication : public IVekAgent {
public:
    TVekApplication(TAgent* core, std::wstring_view name);
    TVekApplication(const TVekApplication& other);
    TVekApplication& operator=(const TVekApplication&) = delete;

    [[nodiscard]] bool IsSame(const TVekApplication& other) const;
    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] int32_t GetDeviceId() const { return m_deviceId.load(); }
    [[nodiscard]] int32_t GetGroupId() const { return m_groupId.load(); }
    // Stores the pair as it is (the core checked it) and forgets the current
    // connection.
    void StoreAddress(int32_t deviceId, int32_t groupId);
    // The current connection while it lives, else null.
    [[nodiscard]] std::shared_ptr<VekAgent::TConnection> GetCurrentConnection() const;

    bool SetAddress(int32_t deviceId, int32_t groupId) override;
    bool GetAddress(int32_t* deviceId, int32_t* groupId) override;
    bool SetHostParams(std::wstring_view host, int32_t deviceId, int32_t groupId, std::wstring_view protocol,
        std::wstring_view interfaceName, std::wstring_view address) override;
    bool SetProtocolParams(std::wstring_view protocol, std::wstring_view type, int32_t version,
        std::wstring_view settings) override;
    bool SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
        std::wstring_view device, std::wstring_view settings) override;
    bool SetDeviceParams(
        std::wstring_view device, std::wstring_view type, std::wstring_view settings) override;
    bool GetHostParams(std::wstring_view host, int32_t* deviceId, int32_t* groupId, std::wstring* protocol,
        std::wstring* interfaceName, std::wstring* address) override;
    bool GetProtocolParams(
        std::wstring_view protocol, std::wstring* type, int32_t* version, std::wstring* settings) override;
    bool GetConnectionParams(std::wstring_view interfaceName, std::wstring* type, std::wstring* device,
        std::wstring* settings) override;
    bool GetDeviceParams(std::wstring_view device, std::wstring* type, std::wstring* settings) override;
    bool GetHostDeviceType(std::wstring_view host, std::wstring* type) override;
    bool Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t* status) override;
    bool Disconnect(std::wstring_view host, int32_t* status) override;
    bool Send(std::wstring_view host, const TAgentCommand& command, std::span<const uint8_t> data,
        int32_t* status) override;
    bool Post(std::wstring_view host, const TAgentCommand& command, std::span<const uint8_t> data,
        int32_t* status) override;
    bool Receive(std::wstring_view host, const TAgentCommand& filter, std::span<uint8_t> buffer,
        size_t* length, uint32_t timeoutMs, int32_t* status) override;
    bool Listen(std::wstring_view deviceType) override;
    bool Abort() override;
    bool Reset() override;
    bool GetStatus(TAgentStatusRecord* record) override;

private:
    void SetCurrentConnection(std::weak_ptr<VekAgent::TConnection> connection);
    void ClearCurrentConnection() { SetCurrentConnection({}); }

    TAgent* m_core; // not owned
    std::wstring m_name;
    std::atomic<int32_t> m_deviceId { 0 };
    std::atomic<int32_t> m_groupId { 0 };
    mutable std::mutex m_currentLock;
    // The connection of the last successful Connect; guarded by m_currentLock.
    std::weak_ptr<VekAgent::TConnection> m_currentConnection;
};
