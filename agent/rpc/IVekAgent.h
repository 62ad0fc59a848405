// The agent's operation interface: one operation per RPC procedure.
//
// Implemented inside the agent by TVekApplication (one object per named
// client program) and outside it by VekAgent::TVekAgentClient, which turns
// every operation into one call on the local RPC channel. Every operation
// answers true or false; further results travel in the outputs (a null
// output is not written). Texts are wide; the status outputs carry the codes
// that TVekAgentClient::GetStatusText names.
#pragma once

#include "rpc/RpcWire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A two-byte host command ("AK"), first character first.
using TAgentCommand = std::array<char, 2>;
// The 280-byte status record of a connection.
using TAgentStatusRecord = std::array<uint8_t, VekAgent::kRpcStatusRecordSize>;

class IVekAgent {
public:
    virtual ~IVekAgent() = default;

    virtual bool SetAddress(int32_t deviceId, int32_t groupId) = 0;
    virtual bool GetAddress(int32_t* deviceId, int32_t* groupId) = 0;
    virtual bool SetHostParams(std::wstring_view host, int32_t deviceId, int32_t groupId,
                               std::wstring_view protocol, std::wstring_view interfaceName,
                               std::wstring_view address) = 0;
    virtual bool SetProtocolParams(std::wstring_view protocol, std::wstring_view type,
                                   int32_t version, std::wstring_view settings) = 0;
    virtual bool SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
                                     std::wstring_view device, std::wstring_view settings) = 0;
    virtual bool SetDeviceParams(std::wstring_view device, std::wstring_view type,
                                 std::wstring_view settings) = 0;
    virtual bool GetHostParams(std::wstring_view host, int32_t* deviceId, int32_t* groupId,
                               std::wstring* protocol, std::wstring* interfaceName,
                               std::wstring* address) = 0;
    virtual bool GetProtocolParams(std::wstring_view protocol, std::wstring* type, int32_t* version,
                                   std::wstring* settings) = 0;
    virtual bool GetConnectionParams(std::wstring_view interfaceName, std::wstring* type,
                                     std::wstring* device, std::wstring* settings) = 0;
    virtual bool GetDeviceParams(std::wstring_view device, std::wstring* type,
                                 std::wstring* settings) = 0;
    virtual bool GetHostDeviceType(std::wstring_view host, std::wstring* type) = 0;
    // An empty link header leaves the stored one as it is.
    virtual bool Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t* status) = 0;
    virtual bool Disconnect(std::wstring_view host, int32_t* status) = 0;
    virtual bool Send(std::wstring_view host, const TAgentCommand& command,
                      std::span<const uint8_t> data, int32_t* status) = 0;
    virtual bool Post(std::wstring_view host, const TAgentCommand& command,
                      std::span<const uint8_t> data, int32_t* status) = 0;
    // Copies at most buffer.size() bytes of the packet; length gets the count.
    // A filter with '*' in either byte takes any command; timeoutMs 0 waits
    // without limit.
    virtual bool Receive(std::wstring_view host, const TAgentCommand& filter,
                         std::span<uint8_t> buffer, size_t* length, uint32_t timeoutMs,
                         int32_t* status) = 0;
    virtual bool Listen(std::wstring_view deviceType) = 0;
    virtual bool Abort() = 0;
    virtual bool Reset() = 0;
    virtual bool GetStatus(TAgentStatusRecord* record) = 0;
};
