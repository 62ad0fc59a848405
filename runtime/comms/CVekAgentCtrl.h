// The runtime's link to the agent: converts script texts into the agent
// client's arguments, forwards each operation over the RPC channel, and turns
// the outcome into the runtime's return codes and error objects.
//
// Made on first use by the interpreter (through the application's maker) and
// destroyed with it; any thread may call (the client keeps one connection
// per thread). It caches the address pair the agent answered until SetAddress
// or Reset; the cache is guarded because the dynamic variables and the
// communication instructions may run on different threads. Not the agent's
// side: that is the agent program's RPC server.
#pragma once

#include "comms/IVekCommunicationManager.h"
#include "rpc/TVekAgentClient.h"

#include <mutex>

class CVekAgentCtrl : public IVekCommunicationManager {
public:
    static constexpr const wchar_t* kClientName = L"VekRuntime";

    CVekAgentCtrl();
    ~CVekAgentCtrl() override;

    int32_t SetHostParams(std::wstring_view host, std::wstring_view protocol, std::wstring_view address,
        std::wstring_view interfaceName, std::wstring_view addressPair) override;
    int32_t GetHostParams(std::wstring_view host, std::wstring* protocol, std::wstring* address,
        std::wstring* interfaceName, std::wstring* addressPair) override;
    int32_t SetProtocolParams(
        std::wstring_view protocol, std::wstring_view typeAndVersion, std::wstring_view settings) override;
    int32_t GetProtocolParams(std::wstring_view protocol, std::wstring* typeAndVersion, std::wstring* settings) override;
    int32_t SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type, std::wstring_view device,
        std::wstring_view settings) override;
    int32_t GetConnectionParams(
        std::wstring_view interfaceName, std::wstring* type, std::wstring* device, std::wstring* settings) override;
    int32_t GetHostDeviceType(std::wstring_view host, std::wstring* deviceType) override;
    int32_t SetDeviceParams(std::wstring_view device, std::wstring_view type, std::wstring_view settings) override;
    int32_t GetDeviceParams(std::wstring_view device, std::wstring* type, std::wstring* settings) override;
    int32_t Reset() override;

    int32_t Connect(std::wstring_view host, std::wstring_view option, std::unique_ptr<VekAgentError>* error) override;
    int32_t Disconnect(std::wstring_view host, std::unique_ptr<VekAgentError>* error) override;
    int32_t Send(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
        std::unique_ptr<VekAgentError>* error) override;
    int32_t Post(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
        std::unique_ptr<VekAgentError>* error) override;
    int32_t Receive(std::wstring_view host, std::string_view filter, std::span<uint8_t> buffer, size_t* length,
        uint32_t timeoutMs, std::unique_ptr<VekAgentError>* error) override;
    int32_t Abort() override;
    int32_t Listen(std::wstring_view device) override;
    int32_t GetStatus(std::wstring* text, uint32_t* word1, uint32_t* word2) override;

    int32_t SetAddress(int32_t subNetId, int32_t terminalId) override;
    int32_t GetAddress(int32_t* subNetId, int32_t* terminalId) override;
    int32_t SetTerminalIdentifiers(int32_t terminalId, int32_t subNetId) override;
    int32_t GetTerminalIdentifiers(int32_t* terminalId, int32_t* subNetId) override;

    // The client, for tests and for the agent's readiness checks.
    [[nodiscard]] VekAgent::TVekAgentClient& GetClient() { return m_client; }

private:
    void ClearCachedAddress();

    VekAgent::TVekAgentClient m_client;
    std::mutex m_cacheLock;
    int32_t m_cachedSubNetId = 0; // guarded; both zero: nothing cached
    int32_t m_cachedTerminalId = 0;
};
