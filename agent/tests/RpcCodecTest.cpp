/*
 * Checks the RPC writer and reader at their edges: a writer refuses a value that does not fit and
 * stays failed, call headers take increasing transaction ids, and the reader refuses bad length
 * words, short bodies and unknown reply states without moving its position. Inputs are built from
 * 32-bit words with StoreWord, so each test states its wire bytes directly.
 */
#include "rpc/RpcReader.h"
#include "rpc/RpcWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace VekAgent;

namespace {

// Stores each word with StoreWord into the next four bytes, so {9, 0, 2} becomes 12 bytes.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t at = 0;
    for (uint32_t word : words) {
        StoreWord(bytes.data() + at, word);
        at += 4;
    }
    return bytes;
}

TEST(RpcWriter, ARefusedValueWritesNothingAndFailsTheRecordForGood)
{
    std::array<uint8_t, 16> buffer{};
    RpcWriter writer(buffer.data(), buffer.size());
    EXPECT_EQ(writer.PutRecordMark(), 4u);
    EXPECT_EQ(writer.PutString(L"abcdef"), 0u); // 4 + 12 bytes do not fit in 12
    // After the refusal the size is still the 4 bytes of the record mark.
    EXPECT_EQ(writer.GetSize(), 4u);
    EXPECT_TRUE(writer.IsFailed());
    EXPECT_EQ(writer.PutInt(1), 0u); // a later value that fits cannot mend the record
}

TEST(RpcWriter, CallHeadersTakeIncreasingTransactionIds)
{
    std::array<uint8_t, kRpcBufferSize> buffer{};
    RpcWriter first(buffer.data(), buffer.size());
    first.PutRecordMark();
    first.PutCallHeader(21);
    // The second writer overwrites the same buffer; the id still goes up by one, so the
    // transaction counter lives outside the writer objects.
    RpcWriter second(buffer.data(), buffer.size());
    second.PutRecordMark();
    second.PutCallHeader(21);
    EXPECT_EQ(second.GetTransactionId(), first.GetTransactionId() + 1);
    // 36 bytes are the 4-byte mark plus a 32-byte call header, and the mark word is the top bit
    // plus that 32 (0x20).
    EXPECT_EQ(second.FinishRecord(), 36u);
    EXPECT_EQ(LoadWord(buffer.data()), 0x80000020u);
}

TEST(RpcReader, RefusalsMoveNothing)
{
    // Length words that do not fit the bytes left, including ones whose
    // 32-bit sum with the length word and padding would wrap.
    for (uint32_t length : {5u, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        // The second word is the only data; length 5 needs 8 padded bytes where 4 remain, and the
        // two large lengths would wrap once the length word and padding are added.
        const auto bytes = Words({length, 0x00410041});
        RpcReader reader(bytes.data(), bytes.size());
        std::wstring text;
        std::vector<uint8_t> block;
        EXPECT_EQ(reader.GetString(&text, 64), 0u) << length;
        EXPECT_EQ(reader.GetBuffer(&block, 1u << 20), 0u) << length;
        // Neither refusal moved the reader, so a caller may still read the same bytes another way.
        EXPECT_EQ(reader.GetPosition(), 0u);
    }
}

TEST(RpcReader, StringCapacityKeepsOneCharacterForTheTerminator)
{
    // Capacity counts the terminator, so n characters need n + 1: 63 in 64 are taken, 64 in 64
    // refused.
    const struct {
        size_t Characters;
        size_t Capacity;
        bool Taken;
    } cases[] = {{0, 1, true}, {1, 1, false}, {63, 64, true}, {64, 64, false}, {127, 128, true}};
    for (const auto& c : cases) {
        std::array<uint8_t, 512> buffer{};
        RpcWriter writer(buffer.data(), buffer.size());
        writer.PutString(std::wstring(c.Characters, L'x'));
        RpcReader reader(buffer.data(), writer.GetSize());
        std::wstring text;
        EXPECT_EQ(reader.GetString(&text, c.Capacity) != 0, c.Taken) << c.Characters;
        if (c.Taken) {
            EXPECT_EQ(text.size(), c.Characters);
        }
    }
}

TEST(RpcReader, CallHeaderFieldsAreNeverReadPastTheBody)
{
    std::array<uint8_t, kRpcBufferSize> replyBuffer{};
    // A 12-byte body: the message header reads, the call header does not.
    const auto shortBody = Words({9, 0, 2});
    RpcReader reader(shortBody.data(), shortBody.size());
    uint32_t id = 0, type = 0;
    ASSERT_EQ(reader.GetMessageHeader(id, type), 8u);
    RpcWriter reply(replyBuffer.data(), replyBuffer.size());
    int32_t procedure = 0;
    EXPECT_EQ(reader.CheckCallHeader(reply, procedure), RpcCallCheck::Malformed);
    // A malformed call header writes nothing into the reply.
    EXPECT_EQ(reply.GetSize(), 0u);

    // Flavour 2 announces a 400-byte area that is not there.
    const auto noArea = Words({9, 0, 2, VekAgentRpcProgram, 1, 21, 2, 2});
    RpcReader flavoured(noArea.data(), noArea.size());
    ASSERT_EQ(flavoured.GetMessageHeader(id, type), 8u);
    EXPECT_EQ(flavoured.CheckCallHeader(reply, procedure), RpcCallCheck::Malformed);
}

TEST(RpcReader, ReplyStatusOfAcceptedAndDeniedReplies)
{
    // Id 5, type 1, then state 0, a 0 word and accept status 3; the three words after the header
    // give 12 bytes.
    const auto accepted = Words({5, 1, 0, 0, 3});
    RpcReader reader(accepted.data(), accepted.size());
    uint32_t id = 0, type = 0, state = 9, accept = 9;
    ASSERT_EQ(reader.GetMessageHeader(id, type), 8u);
    EXPECT_EQ(reader.GetReplyStatus(state, accept), 12u);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(accept, 3u);

    // A denied reply (state 1) is read as two words, 8 bytes.
    const auto denied = Words({5, 1, 1, 0});
    RpcReader deniedReader(denied.data(), denied.size());
    ASSERT_EQ(deniedReader.GetMessageHeader(id, type), 8u);
    EXPECT_EQ(deniedReader.GetReplyStatus(state, accept), 8u);
    EXPECT_EQ(state, 1u);

    // State 7 is neither accepted nor denied, so the reply status is refused with 0.
    const auto odd = Words({5, 1, 7, 0, 0});
    RpcReader oddReader(odd.data(), odd.size());
    ASSERT_EQ(oddReader.GetMessageHeader(id, type), 8u);
    EXPECT_EQ(oddReader.GetReplyStatus(state, accept), 0u);
}

} // namespace
