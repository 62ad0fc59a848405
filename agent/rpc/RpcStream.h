// Moves whole records of the local RPC channel over a connected socket.
//
// Reading takes exactly the mark's 4 bytes, then exactly the body length it
// states, however the stream splits them, and refuses a length above
// kRpcMaxBodySize before allocating anything. Every wait is cancellable
// through the socket (Platform::Socket::Cancel). Used by the agent's workers
// and by the client; one reading thread per stream.
#pragma once

#include "rpc/RpcWire.h"

#include <cstdint>
#include <vector>

namespace Platform {
class Socket;
}

namespace VekAgent {

class RpcWriter;

enum class RpcReceive {
    Record,   // a body of the stated length is in the buffer
    Closed,   // the peer closed, the socket failed or was cancelled
    TooLarge, // the mark stated more than kRpcMaxBodySize: close the stream
};

class RpcStream {
public:
    explicit RpcStream(Platform::Socket& socket) : m_socket(socket) {}

    // The next record's body into body (resized to the body length).
    RpcReceive ReceiveRecord(std::vector<uint8_t>& body);
    // Sends the finished record of writer; false when the socket failed.
    bool SendRecord(const RpcWriter& writer);

    // The last mark read (for callers that report it).
    [[nodiscard]] uint32_t GetLastMark() const { return m_lastMark; }

private:
    Platform::Socket& m_socket;
    uint32_t m_lastMark = 0;
};

// The agent's RPC port: VEK_AGENT_PORT when it holds a port number (tests
// run agents side by side), else VekAgentRpcPort.
[[nodiscard]] uint16_t GetAgentRpcPort();

} // namespace VekAgent
