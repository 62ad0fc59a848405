/*
 * Exercises the bounds checks of the fixed block TMemStatic and the growable TMemChunck.
 * MemoryCode turns a thrown TXCeptMemory into its code. A write or fill past the block gives 2,
 * including the case where offset plus length wraps at 32 bits. A missing block gives 1, the same
 * code ThrowUnallocatedBlock gives.
 */
#include "foundation/TException.h"
#include "foundation/TMemChunck.h"
#include "foundation/TMemStatic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The TXCeptMemory code thrown by action, or -1 when it throws nothing.
int64_t MemoryCode(const std::function<void()>& action)
{
    // Only TXCeptMemory is caught; any other exception propagates and fails the test.
    try {
        action();
    } catch (const TXCeptMemory& e) {
        return e.GetCode();
    }
    return -1;
}

TEST(TMemStatic, WriteAndFillStayInsideTheBlock)
{
    TMemStatic block(8);
    const char bytes[] = "ABCDEFGHIJ";
    struct Case {
        const char* name;
        std::function<void()> action;
        int64_t code;
    };
    // The block is 8 bytes. Offset 4 with 4 bytes ends exactly at 8, and 5 bytes reach 9.
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look in range if only the sum were compared,
    // yet the expected code is 2. Likewise 2 + 0xFFFFFFFF wraps to 1.
    const Case cases[] = {
        { "write up to the end", [&] { block.Write(4, bytes, 4); }, -1 },
        { "write one byte more", [&] { block.Write(4, bytes, 5); }, 2 },
        { "write at the end, nothing", [&] { block.Write(8, bytes, 0); }, -1 },
        { "write offset past the end", [&] { block.Write(9, bytes, 0); }, 2 },
        { "offset + length wraps 32 bits", [&] { block.Write(0xFFFFFFF0u, bytes, 0x20); }, 2 },
        { "fill up to the end", [&] { block.Fill(0, 'z', 8); }, -1 },
        { "fill one byte more", [&] { block.Fill(1, 'z', 8); }, 2 },
        { "fill wraps 32 bits", [&] { block.Fill(2, 'z', 0xFFFFFFFFu); }, 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemoryCode(c.action), c.code) << c.name;
    }
}

TEST(TMemStatic, MissingBlockAndOrderOfChecks)
{
    TMemStatic none;
    // Write checks the bounds first, Fill the block first.
    EXPECT_EQ(MemoryCode([&] { none.Write(0, "x", 1); }), 2);
    // The missing block has size 0. A length of 1 fails the bounds check first and gives 2, while
    // a length of 0 passes it and then fails on the block with 1.
    EXPECT_EQ(MemoryCode([&] { none.Write(0, "x", 0); }), 1);
    EXPECT_EQ(MemoryCode([&] { none.Fill(0, 0, 1); }), 1);
    EXPECT_EQ(MemoryCode([] { ThrowUnallocatedBlock(); }), 1);
    // Resize gives the missing block storage, after which Fill succeeds.
    none.Resize(4);
    EXPECT_EQ(MemoryCode([&] { none.Fill(0, 'a', 4); }), -1);
    EXPECT_EQ(std::memcmp(none.GetData(), "aaaa", 4), 0);
}

TEST(TMemStatic, CopyResizeAndOverlappingWrite)
{
    TMemStatic block = TMemStatic::TMemStaticCopy("abcdef", 6);
    EXPECT_EQ(block.GetSize(), 6u);
    // The source overlaps the destination. "abcd" copied to offset 1 gives "aabcd", and the final
    // "f" stays.
    block.Write(1, block.GetData(), 4); // overlapping source
    EXPECT_EQ(std::memcmp(block.GetData(), "aabcdf", 6), 0);
    block.Resize(3);
    EXPECT_EQ(block.GetSize(), 3u);
    EXPECT_EQ(MemoryCode([&] { block.Write(3, "x", 1); }), 2);
    block.Resize(10);
    EXPECT_EQ(std::memcmp(block.GetData(), "aab", 3), 0); // kept up to the smaller size
    // Offset 9 with 1 byte ends at 10, exactly the new size.
    EXPECT_EQ(MemoryCode([&] { block.Write(9, "x", 1); }), -1);
}

TEST(TMemChunck, StartsWith32BytesAndResizesExactly)
{
    TMemChunck chunk;
    EXPECT_EQ(chunk.GetCapacity(), 32u);
    EXPECT_EQ(chunk.GetUsed(), 0u);
    std::memcpy(chunk.GetData(), "0123456789", 10);
    chunk.SetUsed(10);
    chunk.Resize(100);
    EXPECT_EQ(chunk.GetCapacity(), 100u);
    EXPECT_EQ(std::memcmp(chunk.GetData(), "0123456789", 10), 0);
    // A used size of 101 exceeds the capacity of 100.
    EXPECT_EQ(MemoryCode([&] { chunk.SetUsed(101); }), 2);
    chunk.Resize(4);
    // Shrinking below the used size cuts the used size down to the new capacity.
    EXPECT_EQ(chunk.GetUsed(), 4u);
}

} // namespace
