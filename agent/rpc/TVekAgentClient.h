// The client side of the local RPC channel: an IVekAgent whose every
// operation is one call to the agent's RPC server.
//
// Each calling thread has its own connection (calls of different threads run
// in parallel on separate server workers; a thread's calls are one request,
// one reply). Before every call the client waits for the agent's readiness
// event "VekAgent" (up to 20000 ms on the one clock), re-opens a connection
// the agent closed and sends Attach with its name after every new
// connection. A call whose arguments do not fit the 4160-byte record fails
// here and sends nothing.
//
// Built and destroyed by its owner (the agent's "-stop", the runtime's
// communications); any thread may call it. Shutdown wakes every thread
// blocked in a call. Not a server: the agent's side is RPCServer.
#pragma once

#include "rpc/IVekAgent.h"
#include "rpc/RpcWire.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Platform {
class Socket;
}

namespace VekAgent {

class RpcReader;
class RpcWriter;

class TVekAgentClient : public IVekAgent {
public:
    // Status codes that the client itself reports.
    static constexpr int32_t kStatusNoAgent = 3;
    static constexpr uint32_t kReadyWaitMs = 20000;

    // Connects and attaches the calling thread when the agent runs.
    explicit TVekAgentClient(std::wstring_view name);
    ~TVekAgentClient() override;

    bool Attach();
    bool StopAgent();
    // The readiness event exists and is set within kReadyWaitMs.
    bool IsAgentRunning();
    // The calling thread's connection is open and attached; status gets 3
    // when no agent runs.
    bool EnsureConnected(int32_t* status);
    // Wakes every call that waits on the agent and fails the later ones.
    void Shutdown();

    // The text of a status code; false for a code not in the table.
    static bool GetStatusText(int32_t code, std::wstring* text);

    bool SetAddress(int32_t deviceId, int32_t groupId) override;
    bool GetAddress(int32_t* deviceId, int32_t* groupId) override;
    bool SetHostParams(std::wstring_view host, int32_t deviceId, int32_t groupId,
                       std::wstring_view protocol, std::wstring_view interfaceName,
                       std::wstring_view address) override;
    bool SetProtocolParams(std::wstring_view protocol, std::wstring_view type, int32_t version,
                           std::wstring_view settings) override;
    bool SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
                             std::wstring_view device, std::wstring_view settings) override;
    bool SetDeviceParams(std::wstring_view device, std::wstring_view type,
                         std::wstring_view settings) override;
    bool GetHostParams(std::wstring_view host, int32_t* deviceId, int32_t* groupId,
                       std::wstring* protocol, std::wstring* interfaceName,
                       std::wstring* address) override;
    bool GetProtocolParams(std::wstring_view protocol, std::wstring* type, int32_t* version,
                           std::wstring* settings) override;
    bool GetConnectionParams(std::wstring_view interfaceName, std::wstring* type,
                             std::wstring* device, std::wstring* settings) override;
    bool GetDeviceParams(std::wstring_view device, std::wstring* type,
                         std::wstring* settings) override;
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
    struct Connection {
        std::unique_ptr<Platform::Socket> Socket; // null until created
        bool Connected = false;
    };
    using Encoder = std::function<void(RpcWriter&)>;
    using Decoder = std::function<void(RpcReader&)>;

    Connection& ThisThreadConnection();
    void CloseConnection(Connection& connection);
    // One exchange on the thread's connection: encode, send, read the reply,
    // check it, decode. The result byte counts only when every result decoded
    // and no byte is left over.
    bool Call(RpcProcedure procedure, const Encoder& encode, const Decoder& decode);
    // EnsureConnected, then Call.
    bool Invoke(RpcProcedure procedure, int32_t* status, const Encoder& encode,
                const Decoder& decode);

    std::wstring m_name;
    uint16_t m_port;
    std::mutex m_connectionsLock;
    std::map<std::thread::id, std::unique_ptr<Connection>> m_connections; // guarded
    bool m_shutDown = false; // guarded by m_connectionsLock
};

} // namespace VekAgent
