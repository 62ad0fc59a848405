/*
 * Builds and parses radio frames. BuildFrame writes the command, an optional "|" and data (escaped
 * only for "TF"), then CR LF into the buffer PrepareBuffer gives for the frame kind. ParseAck and
 * ParseData add freshly read bytes to their own buffer and report a frame once its line end has
 * come, leaving End and Position behind for ExtractFrame. ExtractFrame then takes the command from
 * the first two bytes and unescapes what follows "|" up to the frame's end.
 */
#include "comms/TProtocolRF.h"

#include "comms/ProtocolEscaping.h"
#include "comms/TCommFrame.h"

#include <cstring>

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

} // namespace

TProtocolRF::TProtocolRF(uint32_t terminalId, uint32_t subNetId)
    : TProtocol(terminalId, subNetId, 544, 1, 2000)
{
    ResizeDataBuffer();
}

void TProtocolRF::BuildFrame(std::string_view command, const uint8_t* data, uint32_t length, FrameKind kind)
{
    const bool escaped = command == "TF";
    // Room for the worst case: two command bytes, "|", the data at its longest escaped size, CR
    // LF; "AK" without data reserves 5 and writes 4.
    Buffer& buffer = PrepareBuffer(kind, 2 + 1 + (data != nullptr ? MaxEscapedLength(length) : 0) + 2);
    uint8_t* out = buffer.Bytes.data();
    uint32_t at = 0;
    // Missing command characters become spaces, so the command field always takes two bytes.
    out[at++] = static_cast<uint8_t>(command.size() > 0 ? command[0] : ' ');
    out[at++] = static_cast<uint8_t>(command.size() > 1 ? command[1] : ' ');
    if (data != nullptr) {
        out[at++] = '|';
        if (escaped) {
            at += EscapeRadioData(data, length, out + at);
        } else {
            std::memcpy(out + at, data, length);
            at += length;
        }
    }
    out[at++] = kCr;
    out[at++] = kLf;
    buffer.Fill = at;
}

bool TProtocolRF::ParseAck(uint32_t newBytes, int32_t& outcome)
{
    Buffer& buffer = m_ack;
    buffer.Add(newBytes);
    const uint8_t* bytes = buffer.Bytes.data();
    // An answer is judged only once an LF is among the unread bytes; until then Position moves to
    // Fill so the next call scans just the new bytes.
    if (buffer.Position >= buffer.Fill
        || std::memchr(bytes + buffer.Position, kLf, buffer.Fill - buffer.Position) == nullptr) {
        buffer.Position = buffer.Fill;
        return false;
    }
    // The index of the matching answer is the outcome: "AK" 0, "NK" 1, "BS" 2, "RJ" 3.
    static constexpr const char* kAnswers[] = { "AK", "NK", "BS", "RJ" };
    for (int32_t i = 0; i < 4; ++i) {
        if (buffer.Fill >= 2 && std::memcmp(bytes, kAnswers[i], 2) == 0) {
            outcome = i;
            buffer.End = buffer.Fill;
            return true;
        }
    }
    // A finished line that is none of the four answers is thrown away and reported as no frame.
    buffer.Reset();
    return false;
}

bool TProtocolRF::ParseData(uint32_t newBytes, int32_t& outcome)
{
    Buffer& buffer = m_data;
    buffer.Add(newBytes);
    const uint8_t* bytes = buffer.Bytes.data();
    // A CR that came in an earlier read counts, so look one byte back.
    for (uint32_t i = buffer.Position; i < buffer.Fill; ++i) {
        if (bytes[i] == kLf && i >= 1 && bytes[i - 1] == kCr) {
            // End stands on the CR, so the data ExtractFrame returns excludes CR LF.
            buffer.End = i - 1;
            buffer.Position = i + 1;
            outcome = kFrameGood;
            return true;
        }
    }
    buffer.Position = buffer.Fill;
    return false;
}

int32_t TProtocolRF::ExtractFrame(char command[2], uint8_t* data, uint32_t room, FrameKind kind)
{
    const Buffer& buffer = BufferOf(kind);
    const uint8_t* frame = buffer.Bytes.data();
    command[0] = static_cast<char>(buffer.Fill > 0 ? frame[0] : ' ');
    command[1] = static_cast<char>(buffer.Fill > 1 ? frame[1] : ' ');
    // The frame ends at its CR (data frames) or at its LF (answers).
    uint32_t end = buffer.End;
    // For answers End is Fill, so the frame's end is found again at its first LF, less a CR before
    // it.
    if (kind == FrameKind::Ack) {
        const void* lf = std::memchr(frame, kLf, buffer.Fill);
        end = lf != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - frame) : buffer.Fill;
        if (end >= 1 && frame[end - 1] == kCr)
            --end;
    }
    // No data field when byte 2 is not "|" or nothing follows it; the caller still gets an empty,
    // zero-started buffer.
    if (end <= 2 || frame[2] != '|') {
        data[0] = 0;
        return 0;
    }
    // Data runs from byte 3 to the end: for "TF" "|" 0x1D CR LF, End is 4, so one byte is
    // unescaped.
    return UnescapeRadioData(frame + 3, end - 3, data, room);
}
