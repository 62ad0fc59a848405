// A SHA-1 digest computed piece by piece (FIPS 180-1), for checksums of whole
// files read in chunks and for the one-shot digests of Checksums.h.
//
// Owned by its caller on one thread; a plain value with no resources. The
// block step runs on the SHA instructions where the processor has them (see
// ChecksumKernels.h), with the same digests everywhere. Not a secure hash for
// new designs: it exists because stored listings and the log listener's log-in
// use SHA-1.
#pragma once

#include <cstddef>
#include <cstdint>

class TSha1 {
public:
    TSha1() { Reset(); }

    // Starts a new digest.
    void Reset();
    // Adds length bytes to the message.
    void Update(const void* bytes, size_t length);
    // Pads, writes the big-endian digest into out and resets the object.
    void Final(uint8_t out[20]);

private:
    uint32_t m_state[5];
    uint64_t m_totalBytes; // bytes of the message so far
    uint8_t m_block[64];
    size_t m_blockBytes; // bytes waiting in m_block, below 64
};
