// Cuts a stream of received bytes into whole protocol-3.1 frames, however the
// device splits them: noise before STX is skipped, a new STX before a frame
// is complete starts the frame again (STX never appears raw inside a frame),
// and a frame that grows past the limit is dropped. A frame ends four bytes
// after the first ETX that follows its 14 header bytes.
//
// Each whole frame (STX to the last CRC character) is handed to the callback,
// which decodes it (TProtocol31::Decode). Bytes fed whole or byte by byte give
// the same frames. Owned by one reading thread.
#pragma once

#include "links/TProtocol31.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace VekAgent {

class TFrameAssembler {
public:
    // maxFrameBytes: the longest frame kept, STX to CRC (a frame of the
    // protocol's largest data block: TProtocol31::GetFrameSize).
    explicit TFrameAssembler(size_t maxFrameBytes)
        : m_maxFrameBytes(maxFrameBytes)
    {
    }

    // Calls onFrame(const uint8_t* frame, size_t length) for every frame
    // that the bytes complete.
    template <typename OnFrame> void Feed(const uint8_t* bytes, size_t count, OnFrame&& onFrame)
    {
        size_t at = 0;
        while (at < count) {
            switch (m_state) {
            case State::Hunting: {
                const auto* stx
                    = static_cast<const uint8_t*>(std::memchr(bytes + at, TProtocol31::kStx, count - at));
                if (!stx)
                    return;
                at = static_cast<size_t>(stx - bytes) + 1;
                Restart();
                break;
            }
            case State::Body: {
                // Take every byte up to the next STX or (past the header) ETX.
                size_t end = at;
                while (end < count && bytes[end] != TProtocol31::kStx
                    && (bytes[end] != TProtocol31::kEtx
                        || m_frame.size() + (end - at) <= TProtocol31::kHeaderBytes))
                    ++end;
                if (!Append(bytes + at, end - at))
                    break;
                at = end;
                if (at == count)
                    return;
                if (bytes[at] == TProtocol31::kStx) {
                    ++at;
                    Restart();
                } else {
                    if (!Append(bytes + at, 1))
                        break;
                    ++at;
                    m_state = State::Trailer;
                    m_trailerLeft = TProtocol31::kTrailerBytes - 1;
                }
                break;
            }
            case State::Trailer: {
                const size_t take = m_trailerLeft < count - at ? m_trailerLeft : count - at;
                if (!Append(bytes + at, take))
                    break;
                at += take;
                m_trailerLeft -= take;
                if (m_trailerLeft == 0) {
                    m_state = State::Hunting;
                    onFrame(m_frame.data(), m_frame.size());
                }
                break;
            }
            }
        }
    }

    // Forgets a partly received frame (the device was reset).
    void Reset() { m_state = State::Hunting; }

private:
    enum class State { Hunting, Body, Trailer };

    void Restart()
    {
        m_frame.clear();
        m_frame.push_back(TProtocol31::kStx);
        m_state = State::Body;
    }

    // False when the frame grew past the limit: it is dropped.
    bool Append(const uint8_t* bytes, size_t count)
    {
        if (m_frame.size() + count > m_maxFrameBytes) {
            m_state = State::Hunting;
            return false;
        }
        m_frame.insert(m_frame.end(), bytes, bytes + count);
        return true;
    }

    size_t m_maxFrameBytes;
    std::vector<uint8_t> m_frame; // from STX on
    State m_state = State::Hunting;
    size_t m_trailerLeft = 0; // CRC characters still to come
};

} // namespace VekAgent
