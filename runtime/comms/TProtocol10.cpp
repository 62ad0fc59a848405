/*
 * Sets up host protocol 1.x as a V1-layout STX framing; its data buffer holds at least 4096*2+13 =
 * 8205 bytes.
 */
#include "comms/TProtocol10.h"

#include <algorithm>

TProtocol10::TProtocol10(uint32_t terminalId, uint32_t subNetId)
    : TProtocolStx(Layout::V1, terminalId, subNetId, 400)
{
    ResizeDataBuffer();
}

uint32_t TProtocol10::DataBufferSizeFor(uint32_t packetSize) const
{
    return std::max<uint32_t>(packetSize, 4096) * 2 + 13;
}
