/*
 * A protocol with no framing: frames are the size of their data, every read gives null, every
 * write sends nothing, and no session exists.
 */
#include "links/TProtocolCustom.h"

namespace VekAgent {

TProtocolCustom::TProtocolCustom(std::wstring_view name, uint32_t version)
    : TProtocol(name, version)
{
}

size_t TProtocolCustom::GetFrameSize(size_t dataSize) const
{
    return dataSize;
}

std::unique_ptr<TProtocol::TPacket> TProtocolCustom::Decode(const uint8_t*, size_t, TSession*)
{
    return nullptr;
}

int32_t TProtocolCustom::Encode(uint8_t*, size_t, TSession*, TCommand, bool, const uint8_t*, int32_t)
{
    return 0;
}

std::unique_ptr<TProtocol::TSession> TProtocolCustom::CreateSession(int32_t, int32_t, int32_t, int32_t)
{
    return nullptr;
}

} // namespace VekAgent
