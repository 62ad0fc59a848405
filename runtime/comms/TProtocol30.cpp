/*
 * Sets up the 3.x STX layout with 512-byte packets, forgets its duplicate memory on reset, and
 * sizes its buffer from at least 4096 bytes.
 */
#include "comms/TProtocol30.h"

#include <algorithm>

TProtocol30::TProtocol30(uint32_t terminalId, uint32_t subNetId)
    : TProtocolStx(Layout::V3, terminalId, subNetId, 512)
{
    ResizeDataBuffer();
}

void TProtocol30::ResetSequence()
{
    m_lastCrc = 0xFFFF;
    m_lastReceived = '?';
}

uint32_t TProtocol30::DataBufferSizeFor(uint32_t packetSize) const
{
    return (std::max<uint32_t>(packetSize, 4096) + 10) * 2;
}
