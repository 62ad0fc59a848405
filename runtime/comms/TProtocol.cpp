/*
 * Creates the framing for a configured version and holds the buffer and parameter handling that
 * every framing shares.
 */
#include "comms/TProtocol.h"

#include "comms/ParamText.h"

#include "comms/TProtocol10.h"
#include "comms/TProtocol30.h"
#include "comms/TProtocolRF.h"

#include "foundation/TException.h"

#include <charconv>

std::unique_ptr<TProtocol> TProtocol::Create(uint32_t version, uint32_t terminalId, uint32_t subNetId)
{
    // Only the tens digit counts: 31 gives 3.x, 25 the radio framing, and 9 or 40 throw.
    switch (version / 10) {
    case 1:
        return std::make_unique<TProtocol10>(terminalId, subNetId);
    case 2:
        return std::make_unique<TProtocolRF>(terminalId, subNetId);
    case 3:
        return std::make_unique<TProtocol30>(terminalId, subNetId);
    default:
        throw TException();
    }
}

TProtocol::TProtocol(
    uint32_t terminalId, uint32_t subNetId, uint32_t packetSize, uint32_t retries, uint32_t timeoutMs)
    : m_terminalId(terminalId)
    , m_subNetId(subNetId)
    , m_packetSize(packetSize)
    , m_retries(retries)
    , m_timeoutMs(timeoutMs)
{
    // Only the acknowledgement buffer is sized here: the data buffer's size is virtual, so each
    // framing's own constructor calls ResizeDataBuffer.
    m_ack.Bytes.resize(kAckBufferSize);
}

void TProtocol::ResizeDataBuffer()
{
    // Reallocates with zeros and resets the parser, so any bytes already received are dropped.
    m_data.Bytes.assign(DataBufferSizeFor(m_packetSize), 0);
    m_data.Reset();
}

TProtocol::Buffer& TProtocol::PrepareBuffer(FrameKind kind, uint32_t size)
{
    Buffer& buffer = BufferOf(kind);
    // Grows only; a larger buffer keeps its size, and its parser place is reset.
    if (buffer.Bytes.size() < size)
        buffer.Bytes.resize(size);
    buffer.Reset();
    return buffer;
}

void TProtocol::SetParam(uint32_t index, std::string_view text)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leading digits count, so "12ab" gives 12; text without a leading digit is ignored.
    if (error != std::errc() || end == text.data())
        return;
    switch (index) {
    case 1:
        if (value >= 1 && value <= 4096) {
            m_packetSize = value;
            ResizeDataBuffer();
        }
        break;
    case 2:
        if (value <= 99)
            m_retries = value;
        break;
    case 3:
        if (value >= 1 && value <= 120000)
            m_timeoutMs = value;
        break;
    default:
        break;
    }
}

void TProtocol::ApplyParams(std::string_view text)
{
    ForEachParam(text, [this](uint32_t index, std::string_view piece) { SetParam(index, piece); });
}

std::array<char, 2> HexPair(uint32_t id)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Only the low byte counts: 0x1A7 gives "A7".
    return { kDigits[(id >> 4) & 0xF], kDigits[id & 0xF] };
}
