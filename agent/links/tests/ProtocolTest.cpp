/*
 * Unit tests for the link protocol layer: how a two-character command maps to a reply kind, how
 * packets copy, reserve and bound their data, when two protocols count as the same, the stored
 * link header, the custom protocol that frames nothing, and the name lookup of the protocol list.
 * Each test builds its own protocol or packet directly and checks the results through the public
 * getters, so no test depends on another's state.
 */
#include "links/TProtocol31.h"
#include "links/TProtocolCustom.h"
#include "links/TProtocols.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace {

using VekAgent::TCommand;
using VekAgent::TProtocol;
using VekAgent::TReplyKind;

// Reinterprets a C string as bytes for the packet and protocol calls; a null pointer stays null,
// which the nullptr case in NewPacketCopiesItsData relies on.
const uint8_t* U8(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

TEST(TProtocol, CommandsClassifyByTheirCodeWithTheFirstCharacterHigh)
{
    // The first character goes in the high byte: 'A' is 0x41 and 'K' is 0x4B, giving 0x414B.
    EXPECT_EQ(TCommand("AK").Code(), 0x414B);
    const struct {
        TCommand Command;
        TReplyKind Expected;
    } cases[] = {
        { TCommand("AK"), TReplyKind::Acknowledge },
        { TCommand("NK"), TReplyKind::Negative },
        { TCommand("RJ"), TReplyKind::Reject },
        { TCommand("BS"), TReplyKind::Busy },
        { TCommand("RD"), TReplyKind::Ready },
        { TCommand("KA"), TReplyKind::Request },
        { TCommand("ak"), TReplyKind::Request },
        { TCommand("SB"), TReplyKind::Request },
    };
    VekAgent::TProtocolCustom protocol(L"Raw", 0);
    // The protocol and the packet itself must agree on the kind. Reversed letters ("KA"), lower
    // case ("ak") and an unlisted code ("SB") all fall to Request, so only the exact upper-case
    // codes are replies.
    for (const auto& c : cases) {
        // Puts the command's two characters in the failure output, so a failing case names its
        // command.
        SCOPED_TRACE((std::string { c.Command.First, c.Command.Second }));
        TProtocol::TPacket packet(c.Command, 0);
        EXPECT_EQ(protocol.GetReplyKind(packet, nullptr), c.Expected);
        EXPECT_EQ(packet.GetKind(), c.Expected);
    }
}

TEST(TProtocol, NewPacketCopiesItsData)
{
    VekAgent::TProtocolCustom protocol(L"Raw", 0);
    // A length of -1 means the data runs to its first zero byte, an explicit length keeps embedded
    // zeros, and a length of 0 or a null pointer gives an empty packet.
    const struct {
        const char* Data;
        int32_t Length;
        std::string Expected;
    } cases[] = {
        { "text\0tail", -1, "text" }, // up to, not including, the zero
        { "text\0tail", 9, std::string("text\0tail", 9) },
        { "text", 0, "" },
        { nullptr, 5, "" },
    };
    for (const auto& c : cases) {
        auto packet = protocol.NewPacket(TCommand("FS"), U8(c.Data), c.Length, true);
        ASSERT_NE(packet, nullptr);
        // Preset to 99 so the check shows that GetData really writes the length, including 0 for
        // the empty cases.
        size_t length = 99;
        const uint8_t* data = packet->GetData(&length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), c.Expected);
        EXPECT_TRUE(packet->IsSynchronous());
        EXPECT_EQ(packet->GetCommand(), TCommand("FS"));
    }

    // A copy owns its own buffer.
    auto original = protocol.NewPacket(TCommand("FS"), U8("abc"), 3, false);
    // The original is freed before the copy is read, so the copy's data must not point into the
    // original's buffer.
    TProtocol::TPacket copy(*original);
    original.reset();
    size_t length = 0;
    const uint8_t* copied = copy.GetData(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copied), length), "abc");

    // Built with a capacity of 2 and no data: Append adds one byte at a time and refuses the third
    // byte rather than growing.
    TProtocol::TPacket empty(TCommand("DT"), 2);
    EXPECT_EQ(empty.GetCapacity(), 2u);
    EXPECT_TRUE(empty.Append(1));
    EXPECT_TRUE(empty.Append(2));
    EXPECT_FALSE(empty.Append(3)) << "never past the capacity";
    EXPECT_EQ(empty.GetLength(), 2u);
}

// A plug-in fills an outgoing block by reserving room and setting the length
// it wrote: the old data goes, the room grows but never shrinks, and the
// length stays within the room.
TEST(TProtocol, APacketReservesRoomForNewDataAndTakesTheLengthWritten)
{
    TProtocol::TPacket packet(TCommand("TF"), U8("old data"), 8, false);
    uint8_t* room = packet.ReserveData(4);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(packet.GetLength(), 0u) << "the old data is discarded";
    EXPECT_GE(packet.GetCapacity(), 8u) << "a smaller reservation keeps the room";
    std::memcpy(room, "#S|x", 4);
    // Reserving alone left the length at 0; only SetLength makes the written bytes count.
    packet.SetLength(4);
    size_t length = 0;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.GetData(&length)), 4), "#S|x");
    EXPECT_EQ(length, 4u);

    room = packet.ReserveData(4096);
    EXPECT_EQ(packet.GetCapacity(), 4096u);
    room[4095] = 'z';
    // Asks for 5000 bytes in a 4096-byte room, so the length is clamped to 4096, and the byte
    // written at the last index survives.
    packet.SetLength(5000);
    EXPECT_EQ(packet.GetLength(), 4096u) << "never past the room";
    EXPECT_EQ(packet.GetData()[4095], 'z');
}

TEST(TProtocol, ProtocolsAreTheSameByNameOrByEverySetting)
{
    // The settings text holds four semicolon-separated fields. sameSettings differs only in its
    // name, sameName differs only in the case of its name and in every setting, differs changes
    // only the last field, and otherVersion changes only the version.
    VekAgent::TProtocol31 a(L"Host", 31, L"512;3;1500;Y");
    VekAgent::TProtocol31 sameSettings(L"Other", 31, L"512;3;1500;Y");
    VekAgent::TProtocol31 sameName(L"HOST", 31, L"1024;9;10;N");
    VekAgent::TProtocol31 differs(L"Other", 31, L"512;3;1500;N");
    VekAgent::TProtocol31 otherVersion(L"Other", 30, L"512;3;1500;Y");
    // The rule is not symmetric across classes: the custom protocol uses the name rule and accepts
    // a 3.1 protocol with the same name, while 3.1 refuses it.
    VekAgent::TProtocolCustom custom(L"Host", 31);
    EXPECT_TRUE(a.IsSame(sameSettings));
    EXPECT_TRUE(a.IsSame(sameName));
    EXPECT_FALSE(a.IsSame(differs));
    EXPECT_FALSE(a.IsSame(otherVersion));
    EXPECT_FALSE(a.IsSame(custom)) << "protocol 3.1 is only ever the same as protocol 3.1";
    EXPECT_TRUE(custom.IsSame(a)) << "the base rule: same name";
}

TEST(TProtocol, TheLinkHeaderIsStoredAsACopy)
{
    VekAgent::TProtocolCustom protocol(L"Raw", 0);
    uint8_t buffer[8] = {};
    // With no header set, CopyLinkHeader writes nothing and returns 0.
    EXPECT_EQ(protocol.CopyLinkHeader(buffer), 0u);
    char header[] = "HDR";
    protocol.SetLinkHeader(U8(header), 3);
    // Changing the caller's array after SetLinkHeader must not change the stored header.
    header[0] = 'X';
    ASSERT_EQ(protocol.CopyLinkHeader(buffer), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "HDR");
    // A length of 0 clears the stored header.
    protocol.SetLinkHeader(U8(header), 0);
    EXPECT_EQ(protocol.CopyLinkHeader(buffer), 0u);
}

TEST(TProtocolCustom, FramesNothing)
{
    VekAgent::TProtocolCustom protocol(L"Raw", 4);
    // With no framing, the frame size equals the payload size asked for, and no session is
    // created.
    EXPECT_EQ(protocol.GetFrameSize(4096), 4096u);
    EXPECT_EQ(protocol.CreateSession(1, 1, 2, 2), nullptr);
    const std::string frame = "\x02"
                              "0102FFFFST?11\xBB\x03:6?=";
    // Decode yields no packet for these bytes, and Encode writes 0 bytes.
    EXPECT_EQ(protocol.Decode(U8(frame.c_str()), frame.size(), nullptr), nullptr);
    uint8_t buffer[64] = {};
    EXPECT_EQ(protocol.Encode(buffer, sizeof buffer, nullptr, TCommand("ST"), false, U8("x"), 1), 0);
    // Starts with three bytes, so the check shows that EncodeFrame empties the vector rather than
    // leaving it alone.
    std::vector<uint8_t> encoded(3, 1);
    EXPECT_EQ(protocol.EncodeFrame(encoded, nullptr, TCommand("ST"), false, nullptr, 0), 0);
    EXPECT_TRUE(encoded.empty());
}

TEST(TProtocols, FindsByNameIgnoringCaseAndOwnsItsProtocols)
{
    VekAgent::TProtocols protocols;
    protocols.Add(std::make_shared<VekAgent::TProtocol31>(L"Host31", 31, L""), false);
    protocols.Add(std::make_shared<VekAgent::TProtocolCustom>(L"Custom", 4), false);
    // Lookup compares whole names without regard to case: "host31" and "CUSTOM" match, but the
    // prefix "Host3" does not.
    ASSERT_NE(protocols.FindByName(L"host31"), nullptr);
    EXPECT_EQ(protocols.FindByName(L"CUSTOM")->GetVersion(), 4u);
    EXPECT_EQ(protocols.FindByName(L"Host3"), nullptr);
    protocols.Clear(); // the sanitizers see the protocols freed
    EXPECT_EQ(protocols.GetCount(), 0);
    EXPECT_EQ(protocols.FindByName(L"Host31"), nullptr);
    protocols.Add(std::make_shared<VekAgent::TProtocolCustom>(L"Left", 4), false); // freed by the destructor
}

} // namespace
