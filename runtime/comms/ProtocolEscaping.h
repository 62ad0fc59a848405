// Escaping of frame data for the host protocols.
//
// 1.x and 3.x data fields: bytes 0x20-0xFF go unchanged; a run of bytes
// below 0x20 goes with each byte plus 0x20, introduced by 0x1F (a run of
// one), 0x1D (a run of two), or enclosed in 0x1E ... 0x1E (three or more).
// Decoding: 0x1F takes the next byte minus 0x20, 0x1D the next two, 0x1E
// toggles a shifted mode in which every byte is taken minus 0x20. A 0x00
// anywhere in the field, or an escape without its operands, makes the field
// invalid.
//
// Radio "TF" data: a byte 0x80-0xFF goes as 0x1F and the byte without bit 7,
// a byte below 0x20 as 0x1E and the byte plus 0x20, and the data always ends
// with 0x1D. Decoding: 0x1F ORs 0x80 into the next byte, 0x1E takes the next
// minus 0x20, 0x1D ends the data.
//
// Plain functions over caller buffers; no allocation.
#pragma once

#include <cstdint>

// What a decoder answers besides a length.
inline constexpr int32_t kDecodeInvalid = -1; // a 0x00 or a cut escape
inline constexpr int32_t kDecodeTooLong = -2; // more than the room given

// The most bytes an encoding of length bytes takes.
[[nodiscard]] constexpr uint32_t MaxEscapedLength(uint32_t length)
{
    return length * 2 + 2;
}

// Writes the escaped form of data into out (room: MaxEscapedLength); answers
// its length.
uint32_t EscapeFrameData(const uint8_t* data, uint32_t length, uint8_t* out);
// Decodes field into out (room bytes, plus one for the terminating zero
// written after the data); the decoded length, kDecodeInvalid or
// kDecodeTooLong.
[[nodiscard]] int32_t UnescapeFrameData(const uint8_t* field, uint32_t length, uint8_t* out, uint32_t room);

uint32_t EscapeRadioData(const uint8_t* data, uint32_t length, uint8_t* out);
[[nodiscard]] int32_t UnescapeRadioData(const uint8_t* field, uint32_t length, uint8_t* out, uint32_t room);
