/*
 * Computes SHA-1 piece by piece. Update keeps a partial block in m_block and hands every complete
 * 64-byte block to the block function that ChecksumKernels::Active() returns. Sha1Portable is the
 * scalar version of that block step, placed in ChecksumKernels. Final pads the last block, writes
 * the digest and resets. m_state, m_totalBytes and m_blockBytes are shared by all three methods,
 * and Reset must have run before the first Update; the constructor does this.
 */
#include "foundation/TSha1.h"

#include "foundation/ChecksumKernels.h"

#include <cstring>

namespace {

// bits must lie in 1..31 so that neither shift reaches 32. The callers pass only 1, 5 and 30.
constexpr uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// The bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBigEndian32(const uint8_t* p)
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

// The scalar rounds. Each round changes only e and b, so instead of moving the
// five words along, the callers rotate the argument order; five rounds bring
// every word back to its role. The schedule is a 16-word ring, each word
// built just before its round.
inline uint32_t Schedule(uint32_t (&w)[16], int i)
{
    // On entry w[i & 15] still holds word i-16, and the other three slots hold words i-3, i-8 and
    // i-14. For i = 16 the slots read are 13, 8, 2 and 0, and slot 0 is then overwritten.
    w[i & 15] = RotateLeft(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    return w[i & 15];
}

inline void RoundChoose(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t word)
{
    // d ^ (b & (c ^ d)) takes each bit from c where b has a 1 and from d where b has a 0. It is
    // the choose function with one operation fewer.
    e += RotateLeft(a, 5) + (d ^ (b & (c ^ d))) + 0x5A827999 + word;
    b = RotateLeft(b, 30);
}

inline void RoundParity(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t word, uint32_t k)
{
    e += RotateLeft(a, 5) + (b ^ c ^ d) + k + word;
    b = RotateLeft(b, 30);
}

// The majority as two disjoint parts, so each can be added to e on its own.
inline void RoundMajority(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t word)
{
    // No bit is set in both (b & c) and (d & (b ^ c)), so adding them gives the same result as
    // OR-ing them.
    e += RotateLeft(a, 5) + (b & c) + (d & (b ^ c)) + 0x8F1BBCDC + word;
    b = RotateLeft(b, 30);
}

} // namespace

namespace ChecksumKernels {

void Sha1Portable(uint32_t state[5], const uint8_t* blocks, size_t blockCount)
{
    // blocks must hold blockCount * 64 bytes. A count of 0 leaves state unchanged.
    for (; blockCount > 0; --blockCount, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            w[i] = LoadBigEndian32(blocks + 4 * i);
        }
        uint32_t a = state[0];
        uint32_t b = state[1];
        uint32_t c = state[2];
        uint32_t d = state[3];
        uint32_t e = state[4];
        for (int i = 0; i < 15; i += 5) {
            RoundChoose(a, b, c, d, e, w[i]);
            RoundChoose(e, a, b, c, d, w[i + 1]);
            RoundChoose(d, e, a, b, c, w[i + 2]);
            RoundChoose(c, d, e, a, b, w[i + 3]);
            RoundChoose(b, c, d, e, a, w[i + 4]);
        }
        // Rounds 0 to 15 use the loaded words directly. Schedule starts at round 16, when w[0] has
        // already been used in round 0.
        RoundChoose(a, b, c, d, e, w[15]);
        RoundChoose(e, a, b, c, d, Schedule(w, 16));
        RoundChoose(d, e, a, b, c, Schedule(w, 17));
        RoundChoose(c, d, e, a, b, Schedule(w, 18));
        RoundChoose(b, c, d, e, a, Schedule(w, 19));
        for (int i = 20; i < 40; i += 5) {
            RoundParity(a, b, c, d, e, Schedule(w, i), 0x6ED9EBA1);
            RoundParity(e, a, b, c, d, Schedule(w, i + 1), 0x6ED9EBA1);
            RoundParity(d, e, a, b, c, Schedule(w, i + 2), 0x6ED9EBA1);
            RoundParity(c, d, e, a, b, Schedule(w, i + 3), 0x6ED9EBA1);
            RoundParity(b, c, d, e, a, Schedule(w, i + 4), 0x6ED9EBA1);
        }
        for (int i = 40; i < 60; i += 5) {
            RoundMajority(a, b, c, d, e, Schedule(w, i));
            RoundMajority(e, a, b, c, d, Schedule(w, i + 1));
            RoundMajority(d, e, a, b, c, Schedule(w, i + 2));
            RoundMajority(c, d, e, a, b, Schedule(w, i + 3));
            RoundMajority(b, c, d, e, a, Schedule(w, i + 4));
        }
        for (int i = 60; i < 80; i += 5) {
            RoundParity(a, b, c, d, e, Schedule(w, i), 0xCA62C1D6);
            RoundParity(e, a, b, c, d, Schedule(w, i + 1), 0xCA62C1D6);
            RoundParity(d, e, a, b, c, Schedule(w, i + 2), 0xCA62C1D6);
            RoundParity(c, d, e, a, b, Schedule(w, i + 3), 0xCA62C1D6);
            RoundParity(b, c, d, e, a, Schedule(w, i + 4), 0xCA62C1D6);
        }
        // Adds the working words back into the state; without this the block step could be
        // reversed.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

} // namespace ChecksumKernels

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

void TSha1::Update(const void* bytes, size_t length)
{
    if (length == 0) {
        return; // bytes may be null then
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The kernel is fetched on every call, and Final uses the same one.
    const auto blocks = ChecksumKernels::Active().sha1;
    m_totalBytes += length;
    // The pending bytes are completed first so the message keeps its order. Example: with 60 bytes
    // pending and length 10, take is 4, the block is hashed, whole is 0, and the last 6 bytes
    // become the new pending block.
    if (m_blockBytes > 0) {
        const size_t take = length < 64 - m_blockBytes ? length : 64 - m_blockBytes;
        std::memcpy(m_block + m_blockBytes, p, take);
        m_blockBytes += take;
        p += take;
        length -= take;
        if (m_blockBytes < 64) {
            return;
        }
        blocks(m_state, m_block, 1);
        m_blockBytes = 0;
    }
    // Whole blocks straight from the caller's bytes, in one call so the state
    // stays in registers between them.
    const size_t whole = length / 64;
    if (whole > 0) {
        blocks(m_state, p, whole);
        p += whole * 64;
        length -= whole * 64;
    }
    // Fewer than 64 bytes remain here, which keeps m_blockBytes below 64.
    if (length > 0) {
        std::memcpy(m_block, p, length);
        m_blockBytes = length;
    }
}

void TSha1::Final(uint8_t out[20])
{
    const auto blocks = ChecksumKernels::Active().sha1;
    // The count is taken before padding adds bytes. It wraps once a message reaches 2^61 bytes.
    const uint64_t totalBits = m_totalBytes * 8;
    // 0x80, zeros up to 56 bytes of the last block, then the 64-bit bit count.
    m_block[m_blockBytes++] = 0x80;
    // Beyond 56 bytes there is no room left for the 8-byte length. With 60 pending, the 0x80 makes
    // 61, the block is zero-filled and hashed, and a second block carries 56 zeros and the length.
    // With 55 pending, the count becomes exactly 56 and a single block suffices.
    if (m_blockBytes > 56) {
        std::memset(m_block + m_blockBytes, 0, 64 - m_blockBytes);
        blocks(m_state, m_block, 1);
        m_blockBytes = 0;
    }
    std::memset(m_block + m_blockBytes, 0, 56 - m_blockBytes);
    StoreBigEndian32(m_block + 56, uint32_t(totalBits >> 32));
    StoreBigEndian32(m_block + 60, uint32_t(totalBits));
    blocks(m_state, m_block, 1);
    for (int i = 0; i < 5; ++i) {
        StoreBigEndian32(out + 4 * i, m_state[i]);
    }
    // Resetting leaves the object ready for a new message.
    Reset();
}
