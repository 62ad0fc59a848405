// Feeds arbitrary bytes to the protocol-3.1 reader as a listener receives
// them: whole through Decode, then through the frame assembler whole and byte
// by byte, each frame decoded and classified. The two feedings must give the
// same packets, and a decoded packet never holds more than its frame carried.
#include "links/TFrameAssembler.h"
#include "links/TProtocol31.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DecodeAll(
    VekAgent::TProtocol31& protocol, const uint8_t* data, size_t size, size_t piece)
{
    auto session = protocol.CreateSession(11, 10, -1, -1);
    VekAgent::TFrameAssembler assembler(protocol.GetFrameSize(4096));
    std::vector<std::string> packets;
    auto onFrame = [&](const uint8_t* frame, size_t length) {
        auto packet = protocol.Decode(frame, length, session.get());
        if (!packet)
            return;
        size_t dataLength = 0;
        const uint8_t* bytes = packet->GetData(&dataLength);
        if (dataLength > length)
            std::abort();
        const auto kind = protocol.GetReplyKind(*packet, session.get());
        packets.push_back(std::string { packet->GetCommand().First, packet->GetCommand().Second,
                              packet->GetSequence(), static_cast<char>(kind) }
            + std::string(reinterpret_cast<const char*>(bytes), dataLength));
    };
    for (size_t at = 0; at < size; at += piece)
        assembler.Feed(data + at, size - at < piece ? size - at : piece, onFrame);
    return packets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VekAgent::TProtocol31 protocol(L"Fuzz", 31, L"");
    {
        auto session = protocol.CreateSession(11, 10, -1, -1);
        // An exact copy, so a read past the input is caught.
        const std::vector<uint8_t> bytes(data, data + size);
        if (auto packet = protocol.Decode(bytes.data(), bytes.size(), session.get()))
            (void)protocol.GetReplyKind(*packet, session.get());
    }
    if (DecodeAll(protocol, data, size, size ? size : 1) != DecodeAll(protocol, data, size, 1))
        std::abort();
    return 0;
}
