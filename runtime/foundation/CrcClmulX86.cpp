// CRC-16 and CRC-32 by carry-less multiply folding (PCLMULQDQ). Built with
// -mpclmul -msse4.1 on x86; reached only through ChecksumKernels after the
// processor reported both. This file includes no header with inline code of
// its own besides the intrinsics, so nothing compiled for those instructions
// can be shared with, and picked up by, code that runs on other processors.
//
// How the folding works. The message is read as one long polynomial over
// GF(2), reflected: bit 0 of the first byte is its highest term. A CRC
// register started from zero ends as (message * x^w) mod P, so any part of the
// message may be replaced by a shorter polynomial congruent modulo P without
// changing the result. A 128-bit block V = Vh*x^64 + Vl standing D bits before
// the block it is added to contributes V*x^D = Vh*x^(D+64) + Vl*x^D, and each
// term is congruent to a 64-bit half times a constant below x^w: two
// carry-less multiplies fold the block forward by D bits. Lanes of blocks fold
// side by side until one 128-bit remainder is left; it and the last few bytes
// go through the table-driven kernel, which gives the register itself.
//
// Reflection costs one factor x: the multiply of two reflected 64-bit halves
// lands one bit short of the 128-bit reflected product, so the constants are
// x^(D+63) and x^(D-1) instead of x^(D+64) and x^D.
#include "foundation/ChecksumKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace ChecksumKernels {
namespace {

// x^n mod P, with P in normal bit order including its x^width term.
constexpr uint64_t XPowerMod(unsigned n, uint64_t polynomial, int width)
{
    uint64_t remainder = 1;
    for (unsigned i = 0; i < n; ++i) {
        remainder <<= 1;
        if ((remainder >> width) & 1) {
            remainder ^= polynomial;
        }
    }
    return remainder;
}

constexpr uint64_t Reverse64(uint64_t value)
{
    uint64_t reversed = 0;
    for (int i = 0; i < 64; ++i) {
        reversed |= ((value >> i) & 1) << (63 - i);
    }
    return reversed;
}

// The pair of constants that folds a block forward by distance bits: the low
// quadword (the block's high-order half) pairs with x^(distance+63), the high
// quadword with x^(distance-1).
struct FoldConstants {
    uint64_t lowQuad;
    uint64_t highQuad;
};

constexpr FoldConstants MakeFold(unsigned distance, uint64_t polynomial, int width)
{
    return { Reverse64(XPowerMod(distance + 63, polynomial, width)),
        Reverse64(XPowerMod(distance - 1, polynomial, width)) };
}

// Four lanes of 16 bytes: enough independent multiplies to cover their
// latency, few enough that short buffers (a 1 KB file block) still use them.
constexpr int kLanes = 4;
constexpr size_t kLaneBytes = 16 * kLanes;

inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Fold(__m128i block, __m128i constants, __m128i next)
{
    const __m128i fromLowQuad = _mm_clmulepi64_si128(block, constants, 0x00);
    const __m128i fromHighQuad = _mm_clmulepi64_si128(block, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(fromLowQuad, fromHighQuad), next);
}

template <typename Register, uint64_t Polynomial, int Width>
Register FoldedCrc(Register reg, const uint8_t* p, size_t length, Register (*table)(Register, const uint8_t*, size_t))
{
    // Below a few blocks the tables are as quick as setting up the folding.
    if (length < 64) {
        return table(reg, p, length);
    }
    constexpr FoldConstants kAcrossLanes = MakeFold(128 * kLanes, Polynomial, Width);
    constexpr FoldConstants kOneBlock = MakeFold(128, Polynomial, Width);
    const __m128i acrossLanes = _mm_set_epi64x(int64_t(kAcrossLanes.highQuad), int64_t(kAcrossLanes.lowQuad));
    const __m128i oneBlock = _mm_set_epi64x(int64_t(kOneBlock.highQuad), int64_t(kOneBlock.lowQuad));

    // The register enters as the first bytes of the message.
    const __m128i initial = _mm_cvtsi32_si128(int(uint32_t(reg)));
    __m128i x;
    if (length >= kLaneBytes) {
        __m128i lane[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            lane[i] = Load(p + 16 * i);
        }
        lane[0] = _mm_xor_si128(lane[0], initial);
        p += kLaneBytes;
        length -= kLaneBytes;
        for (; length >= kLaneBytes; p += kLaneBytes, length -= kLaneBytes) {
            for (int i = 0; i < kLanes; ++i) {
                lane[i] = Fold(lane[i], acrossLanes, Load(p + 16 * i));
            }
        }
        x = lane[0];
        for (int i = 1; i < kLanes; ++i) {
            x = Fold(x, oneBlock, lane[i]);
        }
    } else {
        x = _mm_xor_si128(Load(p), initial);
        p += 16;
        length -= 16;
    }
    for (; length >= 16; p += 16, length -= 16) {
        x = Fold(x, oneBlock, Load(p));
    }
    alignas(16) uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), x);
    return table(table(0, remainder, sizeof remainder), p, length);
}

} // namespace

uint16_t Crc16Clmul(uint16_t reg, const uint8_t* bytes, size_t length)
{
    return FoldedCrc<uint16_t, 0x18005, 16>(reg, bytes, length, Crc16Portable);
}

uint32_t Crc32Clmul(uint32_t reg, const uint8_t* bytes, size_t length)
{
    return FoldedCrc<uint32_t, 0x104C11DB7, 32>(reg, bytes, length, Crc32Portable);
}

} // namespace ChecksumKernels

#else

// Other processors never choose these; they answer like the portable kernels.
namespace ChecksumKernels {

uint16_t Crc16Clmul(uint16_t reg, const uint8_t* bytes, size_t length)
{
    return Crc16Portable(reg, bytes, length);
}

uint32_t Crc32Clmul(uint32_t reg, const uint8_t* bytes, size_t length)
{
    return Crc32Portable(reg, bytes, length);
}

} // namespace ChecksumKernels

#endif
