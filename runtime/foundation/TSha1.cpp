#include "foundation/TSha1.h"

#include <cstring>

namespace {

constexpr uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

uint32_t LoadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void StoreBigEndian32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

} // namespace

void TSha1::Reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_state[4] = 0xC3D2E1F0;
    m_totalBytes = 0;
    m_blockBytes = 0;
}

// 80 rounds on one block. The message schedule is kept as a 16-word ring so
// the working set stays in registers.
void TSha1::Transform(const uint8_t block[64])
{
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = LoadBigEndian32(block + 4 * i);
    }
    uint32_t a = m_state[0];
    uint32_t b = m_state[1];
    uint32_t c = m_state[2];
    uint32_t d = m_state[3];
    uint32_t e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        if (i >= 16) {
            w[i & 15] = RotateLeft(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        }
        uint32_t f;
        uint32_t k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i & 15];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void TSha1::Update(const void* bytes, size_t length)
{
    if (length == 0) {
        return; // bytes may be null then
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    m_totalBytes += length;
    if (m_blockBytes > 0) {
        const size_t take = length < 64 - m_blockBytes ? length : 64 - m_blockBytes;
        std::memcpy(m_block + m_blockBytes, p, take);
        m_blockBytes += take;
        p += take;
        length -= take;
        if (m_blockBytes < 64) {
            return;
        }
        Transform(m_block);
        m_blockBytes = 0;
    }
    for (; length >= 64; p += 64, length -= 64) {
        Transform(p);
    }
    if (length > 0) {
        std::memcpy(m_block, p, length);
        m_blockBytes = length;
    }
}

void TSha1::Final(uint8_t out[20])
{
    const uint64_t totalBits = m_totalBytes * 8;
    // 0x80, zeros up to 56 bytes of the last block, then the 64-bit bit count.
    m_block[m_blockBytes++] = 0x80;
    if (m_blockBytes > 56) {
        std::memset(m_block + m_blockBytes, 0, 64 - m_blockBytes);
        Transform(m_block);
        m_blockBytes = 0;
    }
    std::memset(m_block + m_blockBytes, 0, 56 - m_blockBytes);
    StoreBigEndian32(m_block + 56, uint32_t(totalBits >> 32));
    StoreBigEndian32(m_block + 60, uint32_t(totalBits));
    Transform(m_block);
    for (int i = 0; i < 5; ++i) {
        StoreBigEndian32(out + 4 * i, m_state[i]);
    }
    Reset();
}
