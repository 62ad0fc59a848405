// The SHA-1 block step on the x86 SHA extensions. Built with -msha -msse4.1
// (and SSSE3 for the byte shuffle) on x86; reached only through
// ChecksumKernels after the processor reported them. Like the CRC folding,
// this file includes nothing with inline code of its own besides the
// intrinsics.
//
// One register holds a, b, c, d (a in the top lane), another e (top lane) plus
// four schedule words, and four registers hold the sixteen schedule words in
// flight. Each group of four rounds uses the words of one register; the
// schedule words four groups ahead are built in three steps spread over the
// groups in between (message-1, the XOR with the words two groups back,
// message-2), so the schedule never waits for the rounds.
#include "foundation/ChecksumKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace ChecksumKernels {
namespace {

// Four rounds with the round function and constant of group Group / 5.
template <int Group> inline __m128i FourRounds(__m128i abcd, __m128i e)
{
    return _mm_sha1rnds4_epu32(abcd, e, Group / 5);
}

// Group G (rounds 4G to 4G+3). words[G % 4] holds the schedule of this group.
// e comes in as a, b, c, d of the previous group (the next e is derived from
// it) and leaves as this group's, for the next.
template <int Group> inline void RoundGroup(__m128i& abcd, __m128i& e, __m128i (&words)[4])
{
    if constexpr (Group == 0) {
        e = _mm_add_epi32(e, words[0]);
    } else {
        e = _mm_sha1nexte_epu32(e, words[Group % 4]);
    }
    const __m128i before = abcd;
    abcd = FourRounds<Group>(abcd, e);
    e = before;

    // Schedule: group G+1 completes, G+2 takes in this group's words, G+3 starts.
    if constexpr (Group + 1 >= 4 && Group + 1 < 20) {
        words[(Group + 1) % 4] = _mm_sha1msg2_epu32(words[(Group + 1) % 4], words[Group % 4]);
    }
    if constexpr (Group + 2 >= 4 && Group + 2 < 20) {
        words[(Group + 2) % 4] = _mm_xor_si128(words[(Group + 2) % 4], words[Group % 4]);
    }
    if constexpr (Group >= 1 && Group + 3 < 20) {
        words[(Group + 3) % 4] = _mm_sha1msg1_epu32(words[(Group + 3) % 4], words[Group % 4]);
    }
}

template <int Group = 0> inline void GroupsFrom(__m128i& abcd, __m128i& e, __m128i (&words)[4])
{
    RoundGroup<Group>(abcd, e, words);
    if constexpr (Group + 1 < 20) {
        GroupsFrom<Group + 1>(abcd, e, words);
    }
}

} // namespace

void Sha1ShaNi(uint32_t state[5], const uint8_t* blocks, size_t blockCount)
{
    // Big-endian words, the first in the top lane: reverse all sixteen bytes.
    const __m128i reverseBytes = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);

    for (; blockCount > 0; --blockCount, blocks += 64) {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e;
        __m128i words[4];
        for (int i = 0; i < 4; ++i) {
            words[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), reverseBytes);
        }
        GroupsFrom(abcd, e, words);
        // e holds a, b, c, d before the last group: its rotated a is the new e.
        e = _mm_sha1nexte_epu32(e, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

} // namespace ChecksumKernels

#else

namespace ChecksumKernels {

// Other processors never choose this; it answers like the portable kernel.
void Sha1ShaNi(uint32_t state[5], const uint8_t* blocks, size_t blockCount)
{
    Sha1Portable(state, blocks, blockCount);
}

} // namespace ChecksumKernels

#endif
