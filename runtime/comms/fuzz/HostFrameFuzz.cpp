// Fuzz target: any bytes as what a host sends, fed in pieces through the
// frame parsers of protocols 1.x, 3.x and radio (data and answer buffers),
// and every judged frame extracted into a frame record, as the
// communication thread does. The first byte picks the piece size and the
// peer-address check.
#include "comms/TCommFrame.h"
#include "comms/TProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Run(TProtocol& protocol, const uint8_t* bytes, size_t size, size_t step, bool data)
{
    TCommFrame frame;
    for (size_t at = 0; at < size;) {
        uint8_t* buffer = data ? protocol.GetDataBuffer() : protocol.GetAckBuffer();
        const uint32_t fill = data ? protocol.GetDataFill() : protocol.GetAckFill();
        const uint32_t room = (data ? protocol.GetDataBufferSize() : protocol.GetAckBufferSize()) - fill;
        if (room <= 2) {
            data ? protocol.ResetDataParser() : protocol.ResetAckParser();
            continue;
        }
        const size_t n = std::min({ step, size - at, static_cast<size_t>(room) });
        std::memcpy(buffer + fill, bytes + at, n);
        at += n;
        int32_t outcome = kFrameNoAnswer;
        const bool judged = data ? protocol.ParseData(static_cast<uint32_t>(n), outcome)
                                 : protocol.ParseAck(static_cast<uint32_t>(n), outcome);
        if (!judged)
            continue;
        const int32_t length = protocol.ExtractFrame(frame.Command, reinterpret_cast<uint8_t*>(frame.Data),
            TCommFrame::kMaxDataLength, data ? TProtocol::FrameKind::Data : TProtocol::FrameKind::Ack);
        if (length > static_cast<int32_t>(TCommFrame::kMaxDataLength))
            __builtin_trap();
        data ? protocol.ResetDataParser() : protocol.ResetAckParser();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = 1 + (data[0] & 0x3F) * 23;
    const bool check = (data[0] & 0x40) != 0;
    for (uint32_t version : { 10u, 20u, 31u }) {
        for (bool dataFrames : { true, false }) {
            auto protocol = TProtocol::Create(version, 5, 1);
            protocol->SetMinorVersion(version % 10);
            protocol->SetPeerAddress(0x63);
            protocol->SetPeerAddressCheck(check);
            Run(*protocol, data + 1, size - 1, step, dataFrames);
        }
    }
    return 0;
}
