// Checksums and digests over byte ranges: the link protocols' frame checks,
// the checksum instruction, file checksums of listings and the log listener's
// challenge log-in. Plain functions: no state between calls, no allocation,
// callable from any thread. Whole files are hashed with TSha1 piece by piece.
// The work is done by the fastest kernels the processor runs (carry-less
// multiply, SHA instructions, else tables; see ChecksumKernels.h), with
// identical results on every one.
#pragma once

#include <cstdint>

// CRC-16 with the reflected polynomial 0xA001 (CRC-16/ARC when started from
// 0 and kept). The register starts at initial; keep 0 answers its one's
// complement, any other keep the register itself, so a caller can chain
// pieces by passing the kept register of one piece as the next initial.
[[nodiscard]] uint16_t Crc16(const void* bytes, uint32_t length, uint16_t initial, int keep);

// CRC-32 with the reflected polynomial 0xEDB88320 (ISO 3309 / V.42); started
// from 0xFFFFFFFF with keep 0 it is the usual CRC-32. Keep as for Crc16.
[[nodiscard]] uint32_t Crc32(const void* bytes, uint32_t length, uint32_t initial, int keep);

// SHA-1 of length bytes (a negative length: of the zero-terminated text),
// written big-endian into out. Answers 0.
int Sha1Digest(const void* bytes, int32_t length, uint8_t out[20]);

// HMAC-SHA1 with a key block of exactly 64 bytes as given (a shorter key comes
// zero-padded; it is never hashed first). A negative length means the message
// is zero-terminated. Answers 0.
int HmacSha1(const uint8_t keyBlock[64], const void* message, int32_t length, uint8_t out[20]);
