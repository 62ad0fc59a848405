// A protocol that frames nothing: a listener on it ignores every read and its
// connections send nothing. It exists so that a host can name a protocol
// whose traffic a device plug-in carries on its own terms; its settings text
// is not read.
#pragma once

#include "links/TProtocol.h"

namespace VekAgent {

class TProtocolCustom : public TProtocol {
public:
    TProtocolCustom(std::wstring_view name, uint32_t version);

    // The data size itself: no framing is added.
    [[nodiscard]] size_t GetFrameSize(size_t dataSize) const override;
    // No frame is ever read: null.
    [[nodiscard]] std::unique_ptr<TPacket> Decode(
        const uint8_t* bytes, size_t count, TSession* session) override;
    // Nothing is written: 0.
    [[nodiscard]] int32_t Encode(uint8_t* buffer, size_t size, TSession* session, TCommand command,
        bool isReply, const uint8_t* data, int32_t length) override;
    // No per-peer state: null.
    [[nodiscard]] std::unique_ptr<TSession> CreateSession(
        int32_t firstId, int32_t secondId, int32_t peerFirstId, int32_t peerSecondId) override;
};

} // namespace VekAgent
