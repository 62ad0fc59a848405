#include "foundation/Checksums.h"

#include "foundation/TSha1.h"

#include <array>
#include <cstring>

namespace {

// Slicing-by-8 tables, built at compile time. Table[0] is the plain bytewise
// table of the reflected polynomial; Table[k][i] is the register change of
// byte i followed by k zero bytes, so eight bytes fold in one step. The result
// equals shifting each byte through the register bit by bit.
template <typename Register> using SliceTables = std::array<std::array<Register, 256>, 8>;

template <typename Register> constexpr SliceTables<Register> MakeSliceTables(Register polynomial)
{
    SliceTables<Register> tables {};
    for (unsigned i = 0; i < 256; ++i) {
        Register x = static_cast<Register>(i);
        for (int bit = 0; bit < 8; ++bit) {
            x = (x & 1) ? static_cast<Register>((x >> 1) ^ polynomial) : static_cast<Register>(x >> 1);
        }
        tables[0][i] = x;
    }
    for (unsigned i = 0; i < 256; ++i) {
        for (int k = 1; k < 8; ++k) {
            const Register prev = tables[k - 1][i];
            tables[k][i] = static_cast<Register>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}

constexpr SliceTables<uint16_t> kCrc16Tables = MakeSliceTables<uint16_t>(0xA001);
constexpr SliceTables<uint32_t> kCrc32Tables = MakeSliceTables<uint32_t>(0xEDB88320u);

inline uint32_t LoadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

uint16_t Crc16(const void* bytes, uint32_t length, uint16_t initial, int keep)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    const auto& t = kCrc16Tables;
    uint32_t crc = initial;
    for (; length >= 8; p += 8, length -= 8) {
        // The 16-bit register meets only the first two bytes; the other six
        // enter through their shifted tables.
        const uint32_t x = crc ^ (uint32_t(p[0]) | (uint32_t(p[1]) << 8));
        crc = t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]]
            ^ t[0][p[7]];
    }
    for (; length > 0; ++p, --length) {
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    }
    return static_cast<uint16_t>(keep ? crc : ~crc);
}

uint32_t Crc32(const void* bytes, uint32_t length, uint32_t initial, int keep)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    const auto& t = kCrc32Tables;
    uint32_t crc = initial;
    for (; length >= 8; p += 8, length -= 8) {
        const uint32_t low = crc ^ LoadLittleEndian32(p);
        const uint32_t high = LoadLittleEndian32(p + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
            ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length > 0; ++p, --length) {
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    }
    return keep ? crc : ~crc;
}

int Sha1Digest(const void* bytes, int32_t length, uint8_t out[20])
{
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
    for (int i = 0; i < 64; ++i) {
        pad[i] = keyBlock[i] ^ 0x36;
    }
    uint8_t inner[20];
    TSha1 sha;
    sha.Update(pad, sizeof pad);
    sha.Update(message, size);
    sha.Final(inner);
    for (int i = 0; i < 64; ++i) {
        pad[i] = keyBlock[i] ^ 0x5C;
    }
    sha.Update(pad, sizeof pad);
    sha.Update(inner, sizeof inner);
    sha.Final(out);
    return 0;
}
