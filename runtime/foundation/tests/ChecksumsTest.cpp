#include "foundation/ChecksumKernels.h"
#include "foundation/Checksums.h"
#include "foundation/TSha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The bytewise rule the fast CRCs must reproduce: eight shift steps per byte.
template <typename Register>
Register BitwiseCrc(const uint8_t* p, size_t length, Register initial, int keep, Register polynomial)
{
    Register crc = initial;
    for (size_t i = 0; i < length; ++i) {
        Register x = static_cast<Register>((crc ^ p[i]) & 0xFF);
        for (int bit = 0; bit < 8; ++bit) {
            x = (x & 1) ? static_cast<Register>((x >> 1) ^ polynomial) : static_cast<Register>(x >> 1);
        }
        crc = static_cast<Register>(x ^ (crc >> 8));
    }
    return keep ? crc : static_cast<Register>(~crc);
}

std::string Hex(const uint8_t* bytes, size_t length)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::string Sha1Hex(const std::string& text)
{
    uint8_t digest[20];
    EXPECT_EQ(Sha1Digest(text.data(), static_cast<int32_t>(text.size()), digest), 0);
    return Hex(digest, 20);
}

// Every test of this fixture runs once on the fastest kernels this processor
// has and once on the portable ones, so the fallback stays tested on machines
// that never choose it.
class Checksums : public ::testing::TestWithParam<ChecksumKernels::Choice> {
protected:
    void SetUp() override { ChecksumKernels::Select(GetParam()); }
    void TearDown() override { ChecksumKernels::Select(ChecksumKernels::Choice::Fastest); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Checksums,
    ::testing::Values(ChecksumKernels::Choice::Fastest, ChecksumKernels::Choice::Portable),
    [](const ::testing::TestParamInfo<ChecksumKernels::Choice>& info) {
        const ChecksumKernels::KernelSet& set = ChecksumKernels::ForChoice(info.param);
        return std::string(info.param == ChecksumKernels::Choice::Fastest ? "Fastest_" : "Portable_")
            + (std::string(set.crcName) == "clmul" ? "Clmul" : "Table")
            + (std::string(set.sha1Name) == "sha-ni" ? "ShaNi" : "Scalar");
    });

using TSha1OnEachKernelSet = Checksums;

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(count);
    for (auto& byte : data) {
        byte = static_cast<uint8_t>(random());
    }
    return data;
}

TEST_P(Checksums, CrcsGiveTheStandardCheckValues)
{
    struct Case {
        const char* name;
        uint32_t got;
        uint32_t expected;
    };
    const Case cases[] = {
        { "CRC-16/ARC of abc", Crc16("abc", 3, 0, 1), 0x9738 },
        { "CRC-16 of abc complemented", Crc16("abc", 3, 0, 0), 0x68C7 },
        { "CRC-32 of 123456789", Crc32("123456789", 9, 0xFFFFFFFF, 0), 0xCBF43926 },
        { "CRC-32 register kept", Crc32("123456789", 9, 0xFFFFFFFF, 1), ~0xCBF43926u },
        { "CRC-32 of nothing kept", Crc32(nullptr, 0, 0x12345678, 5), 0x12345678 },
        { "CRC-32 of nothing complemented", Crc32(nullptr, 0, 0x12345678, 0), ~0x12345678u },
        { "CRC-16 of nothing complemented", Crc16(nullptr, 0, 0x1234, 0), 0xEDCB },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
}

TEST_P(Checksums, FastCrcsMatchTheBitwiseRuleOnRandomData)
{
    const std::vector<uint8_t> data = RandomBytes(4096 + 7 + 7, 1234);
    const uint32_t initials[] = { 0, 0xFFFFFFFF, 0x1D0F, 0x9E3779B9 };
    const int keeps[] = { 0, 1, -3 };
    // Every length around the 16-byte table step; every length from one
    // below the folded minimum of 64 bytes through two 64-byte lane rounds
    // (so each remainder of whole 16-byte blocks and of tail bytes occurs);
    // lengths around one and two rounds of the tables' three 256-byte
    // stretches; some long ones; and odd start offsets.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) {
        lengths.push_back(n);
    }
    for (size_t n = 63; n <= 200; ++n) {
        lengths.push_back(n);
    }
    lengths.insert(lengths.end(), { 255, 256, 257, 767, 768, 769, 784, 1000, 1024, 1551, 4096, 4096 + 7 });
    for (size_t offset : { 0, 1, 3, 7 }) {
        for (size_t length : lengths) {
            const uint8_t* p = data.data() + offset;
            for (uint32_t initial : initials) {
                for (int keep : keeps) {
                    ASSERT_EQ(Crc16(p, uint32_t(length), uint16_t(initial), keep),
                        BitwiseCrc<uint16_t>(p, length, uint16_t(initial), keep, 0xA001))
                        << "offset " << offset << " length " << length << " initial " << initial;
                    ASSERT_EQ(Crc32(p, uint32_t(length), initial, keep),
                        BitwiseCrc<uint32_t>(p, length, initial, keep, 0xEDB88320u))
                        << "offset " << offset << " length " << length << " initial " << initial;
                }
            }
        }
    }
}

TEST_P(Checksums, KeptRegisterChainsPieces)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const uint32_t first = Crc32(text.data(), 10, 0xFFFFFFFF, 1);
    EXPECT_EQ(Crc32(text.data() + 10, uint32_t(text.size() - 10), first, 0),
        Crc32(text.data(), uint32_t(text.size()), 0xFFFFFFFF, 0));
    const uint16_t first16 = Crc16(text.data(), 13, 0, 1);
    EXPECT_EQ(Crc16(text.data() + 13, uint32_t(text.size() - 13), first16, 1),
        Crc16(text.data(), uint32_t(text.size()), 0, 1));
}

TEST_P(Checksums, Sha1MatchesKnownDigests)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        // Lengths where the padding needs one or two final blocks.
        { std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a" },
        { std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699" },
        { std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5" },
        { std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d" },
        { std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56" },
        { std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6" },
        { std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sha1Hex(c.message), c.digest) << "length " << c.message.size();
    }
}

TEST_P(Checksums, Sha1OfMinusOneLengthHashesTheTerminatedText)
{
    uint8_t digest[20];
    EXPECT_EQ(Sha1Digest("abc", -1, digest), 0);
    EXPECT_EQ(Hex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_P(TSha1OnEachKernelSet, PiecesGiveTheSameDigestAsOneCall)
{
    std::mt19937 random(99);
    std::string data(5000, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    const std::string whole = Sha1Hex(data);
    TSha1 sha;
    for (size_t at = 0; at < data.size();) {
        const size_t piece = std::min<size_t>(random() % 130, data.size() - at);
        sha.Update(data.data() + at, piece);
        at += piece;
    }
    uint8_t digest[20];
    sha.Final(digest);
    EXPECT_EQ(Hex(digest, 20), whole);
    // Final resets: the object is ready for the next message.
    sha.Update("abc", 3);
    sha.Final(digest);
    EXPECT_EQ(Hex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_P(Checksums, HmacSha1UsesTheZeroPaddedKeyBlock)
{
    struct Case {
        std::string key; // at most 64 bytes, padded with zeros
        std::string message;
        const char* mac;
    };
    std::string key4;
    for (int i = 1; i <= 25; ++i) {
        key4.push_back(static_cast<char>(i));
    }
    const Case cases[] = {
        // RFC 2202 test cases 1 to 5.
        { std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
        { key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da" },
        { std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04" },
        // A key filling the whole block is used as is, not hashed first.
        { std::string(64, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "070a98992c4c1a83474cb780fc564608df3cf503" },
        { "key", "The quick brown fox jumps over the lazy dog", "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9" },
    };
    for (const Case& c : cases) {
        uint8_t block[64] = {};
        std::copy(c.key.begin(), c.key.end(), block);
        uint8_t mac[20];
        EXPECT_EQ(HmacSha1(block, c.message.data(), int32_t(c.message.size()), mac), 0);
        EXPECT_EQ(Hex(mac, 20), c.mac) << c.message;
    }
    uint8_t block[64] = {};
    block[0] = 'J', block[1] = 'e', block[2] = 'f', block[3] = 'e';
    uint8_t mac[20];
    EXPECT_EQ(HmacSha1(block, "what do ya want for nothing?", -1, mac), 0);
    EXPECT_EQ(Hex(mac, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

INSTANTIATE_TEST_SUITE_P(Kernels, TSha1OnEachKernelSet,
    ::testing::Values(ChecksumKernels::Choice::Fastest, ChecksumKernels::Choice::Portable));

// The known digests cover a few lengths; random messages of every length
// around the block and padding boundaries, and runs of many whole blocks
// handed over in one call, must give the same digest on both kernel sets.
TEST(ChecksumKernels, FastAndPortableSha1AgreeOnRandomMessages)
{
    const std::vector<uint8_t> data = RandomBytes(64 * 40 + 3, 77);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) {
        lengths.push_back(n);
    }
    lengths.insert(lengths.end(), { 64 * 16 - 1, 64 * 16, 64 * 40 + 3 });
    for (size_t length : lengths) {
        std::string digests[2];
        int slot = 0;
        for (auto choice : { ChecksumKernels::Choice::Fastest, ChecksumKernels::Choice::Portable }) {
            ChecksumKernels::Select(choice);
            uint8_t digest[20];
            EXPECT_EQ(Sha1Digest(data.data(), int32_t(length), digest), 0);
            digests[slot++] = Hex(digest, 20);
        }
        ChecksumKernels::Select(ChecksumKernels::Choice::Fastest);
        ASSERT_EQ(digests[0], digests[1]) << "length " << length;
    }
}

// A processor with the instructions must get them: the figures the checksums
// are bought for depend on it. Where it lacks them the fastest set is the
// portable one, and the tests above run it twice.
TEST(ChecksumKernels, FastestSetUsesTheInstructionsTheProcessorHas)
{
    using namespace ChecksumKernels;
    const KernelSet& fastest = ForChoice(Choice::Fastest);
    const KernelSet& portable = ForChoice(Choice::Portable);
    EXPECT_EQ(portable.crc16, &Crc16Portable);
    EXPECT_EQ(portable.crc32, &Crc32Portable);
    EXPECT_EQ(portable.sha1, &Sha1Portable);
    EXPECT_EQ(fastest.crc32, HasCarrylessMultiply() ? &Crc32Clmul : &Crc32Portable);
    EXPECT_EQ(fastest.crc16, HasCarrylessMultiply() ? &Crc16Clmul : &Crc16Portable);
    EXPECT_EQ(fastest.sha1, HasShaInstructions() ? &Sha1ShaNi : &Sha1Portable);

    Select(Choice::Portable);
    EXPECT_EQ(&Active(), &portable);
    Select(Choice::Fastest);
    EXPECT_EQ(&Active(), &fastest);
}

} // namespace
