// What script instructions and the interpreter see of the agent link: the
// host, protocol, interface and device settings the agent keeps, the host
// sessions it runs, and the terminal's address pair.
//
// CVekAgentCtrl (this folder) implements it over the agent's RPC channel. The
// interpreter reaches it only through this face and a maker that the
// application object hands in, so the interpreter library does not build on
// the RPC client.
//
// Return codes: 0 success, -1 failure; Send, Post and Receive answer -7 on
// the agent's time-out. An error output is set only where the operation says
// so. Any thread may call; owned by the interpreter.
#pragma once

#include "comms/VekAgentError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class IVekCommunicationManager {
public:
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kFailed = -1;
    static constexpr int32_t kTimeout = -7;

    virtual ~IVekCommunicationManager() = default;

    // addressPair: "terminal;sub-net", or the sub-net id alone.
    virtual int32_t SetHostParams(std::wstring_view host, std::wstring_view protocol,
        std::wstring_view address, std::wstring_view interfaceName, std::wstring_view addressPair) = 0;
    // addressPair gets "%03d;%03d", terminal id then sub-net id.
    virtual int32_t GetHostParams(std::wstring_view host, std::wstring* protocol, std::wstring* address,
        std::wstring* interfaceName, std::wstring* addressPair) = 0;
    // typeAndVersion: "type;version" or the type alone (version 0).
    virtual int32_t SetProtocolParams(
        std::wstring_view protocol, std::wstring_view typeAndVersion, std::wstring_view settings) = 0;
    virtual int32_t GetProtocolParams(
        std::wstring_view protocol, std::wstring* typeAndVersion, std::wstring* settings) = 0;
    virtual int32_t SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
        std::wstring_view device, std::wstring_view settings) = 0;
    virtual int32_t GetConnectionParams(
        std::wstring_view interfaceName, std::wstring* type, std::wstring* device, std::wstring* settings) = 0;
    virtual int32_t GetHostDeviceType(std::wstring_view host, std::wstring* deviceType) = 0;
    virtual int32_t SetDeviceParams(std::wstring_view device, std::wstring_view type, std::wstring_view settings) = 0;
    virtual int32_t GetDeviceParams(std::wstring_view device, std::wstring* type, std::wstring* settings) = 0;
    virtual int32_t Reset() = 0;

    // Sessions: a failure that the agent reports leaves an error in *error.
    virtual int32_t Connect(std::wstring_view host, std::wstring_view option, std::unique_ptr<VekAgentError>* error) = 0;
    virtual int32_t Disconnect(std::wstring_view host, std::unique_ptr<VekAgentError>* error) = 0;
    virtual int32_t Send(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
        std::unique_ptr<VekAgentError>* error) = 0;
    virtual int32_t Post(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
        std::unique_ptr<VekAgentError>* error) = 0;
    // length: the buffer's room on entry, the bytes received on return.
    virtual int32_t Receive(std::wstring_view host, std::string_view filter, std::span<uint8_t> buffer,
        size_t* length, uint32_t timeoutMs, std::unique_ptr<VekAgentError>* error) = 0;
    virtual int32_t Abort() = 0;
    virtual int32_t Listen(std::wstring_view device) = 0;
    // The status record's text and its two words; null outputs are skipped.
    virtual int32_t GetStatus(std::wstring* text, uint32_t* word1, uint32_t* word2) = 0;

    // The address pair; the cached pair is dropped by SetAddress and Reset.
    virtual int32_t SetAddress(int32_t subNetId, int32_t terminalId) = 0;
    virtual int32_t GetAddress(int32_t* subNetId, int32_t* terminalId) = 0;
    // The same pair in the dynamic variables' order; 0 keeps that word.
    virtual int32_t SetTerminalIdentifiers(int32_t terminalId, int32_t subNetId) = 0;
    virtual int32_t GetTerminalIdentifiers(int32_t* terminalId, int32_t* subNetId) = 0;
};

// Makes the agent link; the interpreter calls it on first use.
using AgentCtrlMaker = std::function<std::unique_ptr<IVekCommunicationManager>()>;
