// The interchangeable inner loops behind Crc16, Crc32 and TSha1: a portable
// set that runs everywhere, and x86-64 sets that use the carry-less multiply
// and SHA instructions where the processor has them. Every set gives results
// identical to the bitwise rules; the choice is made once, on the first call,
// from what the processor reports.
//
// Internal to the foundation (Checksums.cpp, TSha1.cpp), its tests and its
// benchmarks. Callers of the checksums use Checksums.h and TSha1.h.
//
// The CRC kernels work on the register itself: no complement on the way in or
// out (Crc16/Crc32 apply the keep flag). The SHA-1 kernel runs whole 64-byte
// blocks on the five state words; padding is TSha1's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ChecksumKernels {

using Crc16Kernel = uint16_t (*)(uint16_t reg, const uint8_t* bytes, size_t length);
using Crc32Kernel = uint32_t (*)(uint32_t reg, const uint8_t* bytes, size_t length);
using Sha1Kernel = void (*)(uint32_t state[5], const uint8_t* blocks, size_t blockCount);

// One consistent choice of kernels, with names for reports and test output.
struct KernelSet {
    Crc16Kernel crc16;
    Crc32Kernel crc32;
    Sha1Kernel sha1;
    const char* crcName;
    const char* sha1Name;
};

// Which set the checksums use.
enum class Choice {
    Fastest, // the best this processor runs (the default)
    Portable, // table-driven CRCs and the scalar SHA-1, whatever the processor
};

// The set in use; chosen on first use from the processor's features.
[[nodiscard]] const KernelSet& Active();
// The set a choice stands for on this processor.
[[nodiscard]] const KernelSet& ForChoice(Choice choice);
// Switches every later checksum to the given set. For tests and benchmarks
// that must reach the fallback on a processor that has the fast path. A
// switch in the middle of a TSha1 digest is harmless: every set works on the
// same state and gives the same results.
void Select(Choice choice);

// Portable kernels: slicing-by-16 tables for the CRCs (three stretches of the
// buffer at once, joined by linearity), an unrolled scalar SHA-1 block step.
[[nodiscard]] uint16_t Crc16Portable(uint16_t reg, const uint8_t* bytes, size_t length);
[[nodiscard]] uint32_t Crc32Portable(uint32_t reg, const uint8_t* bytes, size_t length);
void Sha1Portable(uint32_t state[5], const uint8_t* blocks, size_t blockCount);

// x86-64 kernels; call only when the matching Has... answers true.
[[nodiscard]] bool HasCarrylessMultiply(); // PCLMULQDQ with SSE4.1
[[nodiscard]] bool HasShaInstructions(); // SHA extensions with SSE4.1
[[nodiscard]] uint16_t Crc16Clmul(uint16_t reg, const uint8_t* bytes, size_t length);
[[nodiscard]] uint32_t Crc32Clmul(uint32_t reg, const uint8_t* bytes, size_t length);
void Sha1ShaNi(uint32_t state[5], const uint8_t* blocks, size_t blockCount);

} // namespace ChecksumKernels
