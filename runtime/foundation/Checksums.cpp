/*
 * Fronts the checksum kernels. The CRCs run whichever kernel set is active and then apply the keep
 * flag. The SHA-1 digest and the HMAC feed TSha1, after turning a negative length into the text's
 * length.
 */
#include "foundation/Checksums.h"

#include "foundation/ChecksumKernels.h"
#include "foundation/TSha1.h"

#include <cstring>

uint16_t Crc16(const void* bytes, uint32_t length, uint16_t initial, int keep)
{
    const uint16_t crc = ChecksumKernels::Active().crc16(initial, static_cast<const uint8_t*>(bytes), length);
    // The kernel answers the bare register, and keep 0 complements it: a register of 0x1234 comes
    // back as 0xEDCB. The cast drops the bits that integer promotion sets above bit 15.
    return static_cast<uint16_t>(keep ? crc : ~crc);
}

uint32_t Crc32(const void* bytes, uint32_t length, uint32_t initial, int keep)
{
    const uint32_t crc = ChecksumKernels::Active().crc32(initial, static_cast<const uint8_t*>(bytes), length);
    return keep ? crc : ~crc;
}

int Sha1Digest(const void* bytes, int32_t length, uint8_t out[20])
{
    // A negative length needs bytes to be zero-terminated text.
    const size_t size = length < 0 ? std::strlen(static_cast<const char*>(bytes)) : size_t(length);
    TSha1 sha;
    sha.Update(bytes, size);
    sha.Final(out);
    return 0;
}

int HmacSha1(const uint8_t keyBlock[64], const void* message, int32_t length, uint8_t out[20])
{
    const size_t size = length < 0 ? std::strlen(static_cast<const char*>(message)) : size_t(length);
    uint8_t pad[64];
    // Inner pass: the key block XORed with the HMAC inner pad byte, then the message.
    for (int i = 0; i < 64; ++i) {
        pad[i] = keyBlock[i] ^ 0x36;
    }
    uint8_t inner[20];
    TSha1 sha;
    sha.Update(pad, sizeof pad);
    sha.Update(message, size);
    sha.Final(inner);
    // Outer pass: the key block XORed with the outer pad byte, then the 20-byte inner digest,
    // gives the HMAC.
    for (int i = 0; i < 64; ++i) {
        pad[i] = keyBlock[i] ^ 0x5C;
    }
    sha.Update(pad, sizeof pad);
    sha.Update(inner, sizeof inner);
    sha.Final(out);
    return 0;
}
