/*
 * Frames records on one socket: a receive reads the 4-byte mark, then exactly the body it
 * announces; a send writes a record that RpcWriter has already finished. GetAgentRpcPort reads the
 * port from the environment.
 */
#include "rpc/RpcStream.h"

#include "platform/Socket.h"
#include "rpc/RpcWriter.h"

#include <cstdlib>
#include <string>

namespace VekAgent {

RpcReceive RpcStream::ReceiveRecord(std::vector<uint8_t>& body)
{
    uint8_t mark[4] = {};
    if (!m_socket.ReceiveExact(mark, sizeof mark).Ok())
        return RpcReceive::Closed;
    // Stored before the size check, so a caller can report the mark of a record refused as
    // TooLarge.
    m_lastMark = LoadWord(mark);
    // Bit 31 is ignored on reading: the low 31 bits are the only length.
    const size_t length = m_lastMark & kRpcLengthMask;
    if (length > kRpcMaxBodySize)
        return RpcReceive::TooLarge;
    body.resize(length);
    if (length > 0 && !m_socket.ReceiveExact(body.data(), length).Ok())
        return RpcReceive::Closed;
    return RpcReceive::Record;
}

bool RpcStream::SendRecord(const RpcWriter& writer)
{
    return m_socket.SendAll(writer.GetData(), writer.GetSize()).Ok();
}

uint16_t GetAgentRpcPort()
{
    const char* text = std::getenv("VEK_AGENT_PORT");
    if (!text || !*text)
        return VekAgentRpcPort;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text, &end, 10);
    // end must reach the terminator, so trailing characters as in "5001x" fall back, as do 0 and
    // anything above 65535.
    if (*end != '\0' || port == 0 || port > 65535)
        return VekAgentRpcPort;
    return static_cast<uint16_t>(port);
}

} // namespace VekAgent
