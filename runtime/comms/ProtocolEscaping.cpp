/*
 * Converts host-protocol data fields to and from two escaped forms that keep bytes below 0x20 out
 * of the wire data. The frame scheme marks runs of control bytes, and the radio scheme marks each
 * high or control byte singly and always appends an end byte. Encoders write into a caller buffer
 * without bounds checks. Decoders check against room, reject cut escapes, and write a terminating
 * zero just past the decoded data.
 */
#include "comms/ProtocolEscaping.h"

namespace {

// The two schemes reuse the same three bytes 0x1D-0x1F with different meanings, so a field must be
// decoded with the scheme that encoded it.
constexpr uint8_t kRunOfOne = 0x1F;
constexpr uint8_t kRunOfTwo = 0x1D;
constexpr uint8_t kShift = 0x1E;
constexpr uint8_t kRadioHigh = 0x1F;
constexpr uint8_t kRadioControl = 0x1E;
constexpr uint8_t kRadioEnd = 0x1D;

constexpr bool IsControl(uint8_t byte)
{
    return byte < 0x20;
}

} // namespace

uint32_t EscapeFrameData(const uint8_t* data, uint32_t length, uint8_t* out)
{
    uint32_t written = 0;
    uint32_t i = 0;
    while (i < length) {
        if (!IsControl(data[i])) {
            out[written++] = data[i++];
            continue;
        }
        // Counts the whole run of control bytes: 01 02 03 41 encodes as 1E 21 22 23 1E 41, and a
        // lone 0A as 1F 2A.
        uint32_t run = 1;
        while (i + run < length && IsControl(data[i + run]))
            ++run;
        if (run == 1) {
            out[written++] = kRunOfOne;
        } else if (run == 2) {
            out[written++] = kRunOfTwo;
        } else {
            out[written++] = kShift;
        }
        for (uint32_t k = 0; k < run; ++k)
            out[written++] = static_cast<uint8_t>(data[i + k] + 0x20);
        // The closing shift toggles the decoder back out of shifted mode before the next plain
        // byte.
        if (run >= 3)
            out[written++] = kShift;
        i += run;
    }
    return written;
}

int32_t UnescapeFrameData(const uint8_t* field, uint32_t length, uint8_t* out, uint32_t room)
{
    uint32_t written = 0;
    bool shifted = false;
    auto put = [&](uint8_t byte) {
        if (written >= room)
            return false;
        out[written++] = byte;
        return true;
    };
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = field[i];
        if (byte == 0)
            return kDecodeInvalid;
        uint32_t operands = 0;
        if (byte == kShift) {
            shifted = !shifted;
            continue;
        }
        if (byte == kRunOfOne)
            operands = 1;
        else if (byte == kRunOfTwo)
            operands = 2;
        if (operands == 0) {
            if (!put(shifted ? static_cast<uint8_t>(byte - 0x20) : byte))
                return kDecodeTooLong;
            continue;
        }
        // An escape's operands must lie inside the field: 1D as the last byte or second to last is
        // invalid.
        if (i + operands >= length)
            return kDecodeInvalid;
        for (uint32_t k = 1; k <= operands; ++k) {
            if (field[i + k] == 0)
                return kDecodeInvalid;
            if (!put(static_cast<uint8_t>(field[i + k] - 0x20)))
                return kDecodeTooLong;
        }
        i += operands;
    }
    // Written at out[room] when the field fills it exactly, so out needs room plus one byte.
    out[written] = 0;
    return static_cast<int32_t>(written);
}

uint32_t EscapeRadioData(const uint8_t* data, uint32_t length, uint8_t* out)
{
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = data[i];
        if (byte >= 0x80) {
            out[written++] = kRadioHigh;
            out[written++] = static_cast<uint8_t>(byte & 0x7F);
        } else if (IsControl(byte)) {
            out[written++] = kRadioControl;
            out[written++] = static_cast<uint8_t>(byte + 0x20);
        } else {
            out[written++] = byte;
        }
    }
    out[written++] = kRadioEnd;
    return written;
}

int32_t UnescapeRadioData(const uint8_t* field, uint32_t length, uint8_t* out, uint32_t room)
{
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = field[i];
        // Anything after the end byte is ignored.
        if (byte == kRadioEnd)
            break;
        if (byte == kRadioHigh || byte == kRadioControl) {
            if (i + 1 >= length)
                return kDecodeInvalid;
            // For example, 1F 41 gives 0xC1 and 1E 2A gives 0x0A.
            byte = byte == kRadioHigh ? static_cast<uint8_t>(field[i + 1] | 0x80)
                                      : static_cast<uint8_t>(field[i + 1] - 0x20);
            ++i;
        }
        if (written >= room)
            return kDecodeTooLong;
        out[written++] = byte;
    }
    out[written] = 0;
    return static_cast<int32_t>(written);
}
