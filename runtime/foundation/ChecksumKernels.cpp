#include "foundation/ChecksumKernels.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ChecksumKernels {
namespace {

// Slicing-by-16 tables, built at compile time. Table[0] is the bytewise table
// of the reflected polynomial; Table[k][i] is the register change of byte i
// followed by k zero bytes, so sixteen bytes fold in one step. The result
// equals shifting each byte through the register bit by bit.
constexpr int kSlices = 16;
template <typename Register> using SliceTables = std::array<std::array<Register, 256>, kSlices>;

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
        for (int k = 1; k < kSlices; ++k) {
            const Register prev = tables[k - 1][i];
            tables[k][i] = static_cast<Register>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}

constexpr SliceTables<uint16_t> kCrc16Tables = MakeSliceTables<uint16_t>(0xA001);
constexpr SliceTables<uint32_t> kCrc32Tables = MakeSliceTables<uint32_t>(0xEDB88320u);

inline uint64_t LoadLittleEndian64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// Sixteen bytes in one step. The register meets the first sizeof(Register)
// bytes; the other bytes enter through their shifted tables only.
template <typename Register> inline uint64_t SliceStep(const SliceTables<Register>& t, uint64_t crc, const uint8_t* p)
{
    const uint64_t low = crc ^ LoadLittleEndian64(p);
    const uint64_t high = LoadLittleEndian64(p + 8);
    return t[15][low & 0xFF] ^ t[14][(low >> 8) & 0xFF] ^ t[13][(low >> 16) & 0xFF] ^ t[12][(low >> 24) & 0xFF]
        ^ t[11][(low >> 32) & 0xFF] ^ t[10][(low >> 40) & 0xFF] ^ t[9][(low >> 48) & 0xFF] ^ t[8][low >> 56]
        ^ t[7][high & 0xFF] ^ t[6][(high >> 8) & 0xFF] ^ t[5][(high >> 16) & 0xFF] ^ t[4][(high >> 24) & 0xFF]
        ^ t[3][(high >> 32) & 0xFF] ^ t[2][(high >> 40) & 0xFF] ^ t[1][(high >> 48) & 0xFF] ^ t[0][high >> 56];
}

// One chain of table steps waits on its loads; three chains over three
// neighbouring stretches keep the processor busy. The stretches' registers
// are joined by linearity: the register over A then B equals the register
// over A moved past |B| zero bytes, XOR the register over B started from 0.
// Moving past a fixed stretch is linear in the register, so it is a table per
// register byte, like the CRC itself.
constexpr size_t kStretch = 256;

template <typename Register> using ShiftTables = std::array<std::array<Register, 256>, sizeof(Register)>;

template <typename Register> constexpr ShiftTables<Register> MakeShiftTables(const SliceTables<Register>& t)
{
    // Each register bit moved past kStretch zero bytes, then every byte
    // value as the sum of its bits.
    std::array<Register, 8 * sizeof(Register)> bitMoved {};
    for (size_t bit = 0; bit < bitMoved.size(); ++bit) {
        Register reg = static_cast<Register>(Register(1) << bit);
        for (size_t i = 0; i < kStretch; ++i) {
            reg = static_cast<Register>((reg >> 8) ^ t[0][reg & 0xFF]);
        }
        bitMoved[bit] = reg;
    }
    ShiftTables<Register> tables {};
    for (size_t byte = 0; byte < sizeof(Register); ++byte) {
        for (unsigned value = 0; value < 256; ++value) {
            Register moved = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if ((value >> bit) & 1) {
                    moved = static_cast<Register>(moved ^ bitMoved[8 * byte + bit]);
                }
            }
            tables[byte][value] = moved;
        }
    }
    return tables;
}

constexpr ShiftTables<uint16_t> kCrc16Shift = MakeShiftTables(kCrc16Tables);
constexpr ShiftTables<uint32_t> kCrc32Shift = MakeShiftTables(kCrc32Tables);

template <typename Register> inline uint64_t PastStretch(const ShiftTables<Register>& s, uint64_t reg)
{
    uint64_t moved = 0;
    for (size_t byte = 0; byte < sizeof(Register); ++byte) {
        moved ^= s[byte][(reg >> (8 * byte)) & 0xFF];
    }
    return moved;
}

template <typename Register>
Register SlicedCrc(
    const SliceTables<Register>& t, const ShiftTables<Register>& s, Register reg, const uint8_t* p, size_t length)
{
    uint64_t crc = reg;
    for (; length >= 3 * kStretch; p += 3 * kStretch, length -= 3 * kStretch) {
        uint64_t second = 0;
        uint64_t third = 0;
        for (size_t at = 0; at < kStretch; at += 16) {
            crc = SliceStep(t, crc, p + at);
            second = SliceStep(t, second, p + kStretch + at);
            third = SliceStep(t, third, p + 2 * kStretch + at);
        }
        crc = PastStretch(s, PastStretch(s, crc) ^ second) ^ third;
    }
    for (; length >= 16; p += 16, length -= 16) {
        crc = SliceStep(t, crc, p);
    }
    for (; length > 0; ++p, --length) {
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    }
    return static_cast<Register>(crc);
}

struct CpuFeatures {
    bool carrylessMultiply = false;
    bool sha = false;
};

// Read from cpuid rather than the compiler's feature builtin: not every
// compiler we build with knows the SHA feature by name.
CpuFeatures ReadCpuFeatures()
{
    CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    features.carrylessMultiply = sse41 && (ecx & bit_PCLMUL) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        features.sha = ssse3 && sse41 && (ebx & bit_SHA) != 0;
    }
#endif
    return features;
}

const CpuFeatures& Features()
{
    static const CpuFeatures features = ReadCpuFeatures();
    return features;
}

constexpr KernelSet kPortable { Crc16Portable, Crc32Portable, Sha1Portable, "table", "scalar" };

KernelSet MakeFastest()
{
    KernelSet set = kPortable;
    if (Features().carrylessMultiply) {
        set.crc16 = Crc16Clmul;
        set.crc32 = Crc32Clmul;
        set.crcName = "clmul";
    }
    if (Features().sha) {
        set.sha1 = Sha1ShaNi;
        set.sha1Name = "sha-ni";
    }
    return set;
}

std::atomic<const KernelSet*> g_active { nullptr };

} // namespace

uint16_t Crc16Portable(uint16_t reg, const uint8_t* bytes, size_t length)
{
    return SlicedCrc(kCrc16Tables, kCrc16Shift, reg, bytes, length);
}

uint32_t Crc32Portable(uint32_t reg, const uint8_t* bytes, size_t length)
{
    return SlicedCrc(kCrc32Tables, kCrc32Shift, reg, bytes, length);
}

bool HasCarrylessMultiply()
{
    return Features().carrylessMultiply;
}

bool HasShaInstructions()
{
    return Features().sha;
}

const KernelSet& ForChoice(Choice choice)
{
    static const KernelSet fastest = MakeFastest();
    return choice == Choice::Portable ? kPortable : fastest;
}

const KernelSet& Active()
{
    const KernelSet* set = g_active.load(std::memory_order_acquire);
    if (set == nullptr) {
        // Racing first calls all store the same set.
        set = &ForChoice(Choice::Fastest);
        g_active.store(set, std::memory_order_release);
    }
    return *set;
}

void Select(Choice choice)
{
    g_active.store(&ForChoice(choice), std::memory_order_release);
}

} // namespace ChecksumKernels
