// WAV file bytes for tests: little-endian numbers and a canonical mono PCM
// file of 8-bit samples.
#pragma once

#include <cstdint>
#include <string>

namespace VekTest {

// value in bytes little-endian bytes.
inline std::string LittleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// The 16-byte "fmt " record of mono 8-bit PCM at rate samples a second.
inline std::string Pcm8Format(uint32_t rate)
{
    return LittleEndian(1, 2) + LittleEndian(1, 2) + LittleEndian(rate, 4) + LittleEndian(rate, 4)
        + LittleEndian(1, 2) + LittleEndian(8, 2);
}

// "RIFF" size "WAVE", a 16-byte "fmt " chunk and the samples' "data" chunk.
inline std::string Pcm8Wave(uint32_t rate, const std::string& samples)
{
    const auto size = static_cast<uint32_t>(samples.size());
    return "RIFF" + LittleEndian(36 + size, 4) + "WAVEfmt " + LittleEndian(16, 4) + Pcm8Format(rate) + "data"
        + LittleEndian(size, 4) + samples;
}

} // namespace VekTest
