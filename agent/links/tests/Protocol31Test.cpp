/*
 * Tests protocol 31 framing: encoding requests and answers, decoding with address filtering, data
 * escaping and CRC checks, classifying received answers, parsing settings, and reassembling frames
 * from a byte stream with TFrameAssembler. A frame is STX, then a 13-character header, then a
 * check byte, an optional data section starting with '|', ETX and four CRC characters. The header
 * holds a four-character destination, a four-character source, a two-character command, a sequence
 * character and two flag characters. Sessions from CreateSession keep their own and peer addresses
 * along with sequence and last-reply state, so results depend on the order of Encode and Decode
 * calls on one session. Link headers before STX come either from SetLinkHeader or from a terminal
 * library driven through TerminalProbe.
 */
#include "links/TFrameAssembler.h"
#include "links/TProtocol31.h"

#include "TerminalProbe.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using VekAgent::TCommand;
using VekAgent::TProtocol;
using VekAgent::TProtocol31;
using VekAgent::TReplyKind;
using Bytes = std::string;

// Frames are written as their parts: header characters, the check byte, the
// data section and the four CRC characters.
const Bytes kStx = "\x02";
// Written between the data section and the CRC; escaping keeps raw 0x03 out of the data.
const Bytes kEtx = "\x03";

// Views a byte string as the unsigned bytes the protocol takes.
const uint8_t* U8(const Bytes& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

class Protocol31Test : public ::testing::Test {
protected:
    // Writes one frame into a buffer of the protocol's own size rule.
    Bytes Write(TProtocol::TSession& session, TCommand command, bool isReply, const Bytes* data)
    {
        // Sizes the buffer by GetFrameSize plus 8 spare bytes. A negative length fails the
        // expectation and gives an empty string.
        std::vector<uint8_t> buffer(m_protocol.GetFrameSize(data ? data->size() : 0) + 8);
        const int32_t length = m_protocol.Encode(buffer.data(), buffer.size(), &session, command, isReply,
            data ? U8(*data) : nullptr, data ? static_cast<int32_t>(data->size()) : 0);
        EXPECT_GE(length, 0);
        return Bytes(
            reinterpret_cast<const char*>(buffer.data()), length > 0 ? static_cast<size_t>(length) : 0);
    }

    // Decode returns null for any frame it rejects.
    std::unique_ptr<TProtocol::TPacket> Read(TProtocol::TSession& session, const Bytes& frame)
    {
        return m_protocol.Decode(U8(frame), frame.size(), &session);
    }

    // Sets what the terminal library answers for its link header and counts how often it is asked.
    TerminalProbe m_probe;
    // An empty settings text leaves every setting at its default.
    TProtocol31 m_protocol { L"Host", 31, L"" };
};

// The terminal writes to host 2 of group 1 from its own application (255, 255).
std::unique_ptr<TProtocol::TSession> HostSession(TProtocol& protocol)
{
    // The own address is the hex of the second id followed by the first, and the peer address is
    // the fourth followed by the third: (255, 255, 2, 1) gives own "FFFF" and peer "0102".
    return protocol.CreateSession(255, 255, 2, 1);
}

TEST_F(Protocol31Test, RequestsAreWrittenAsTheGoldenFrames)
{
    auto session = HostSession(m_protocol);
    ASSERT_NE(session, nullptr);
    // Each expected frame is a request from FFFF to 0102. Control bytes are marked and shifted up
    // by 0x20, so 0x01 is sent as 0x21; the check byte differs from case to case because it covers
    // the whole header.
    const struct {
        const char* Name;
        TCommand Command;
        const char* Data; // null: no data section
        size_t DataLength;
        Bytes Expected;
    } cases[] = {
        { "first request carries '?', no data: 19 bytes after STX", TCommand("ST"), nullptr, 0,
            kStx + "0102FFFFST?11" + "\xBB" + kEtx + ":6?=" },
        { "second carries '0', one plain byte adds '|' and the byte", TCommand("ST"), "\x78", 1,
            kStx + "0102FFFFST011" + "\xB4" + "|\x78" + kEtx + ";;2>" },
        { "a single control byte is marked 0x1F", TCommand("DT"), "\x01\x41", 2,
            kStx + "0102FFFFDT111" + "\xA2" + "|\x1F\x21\x41" + kEtx + "63?2" },
        { "two are marked 0x1D", TCommand("DT"), "\x01\x02", 2,
            kStx + "0102FFFFDT211" + "\xA1" + "|\x1D\x21\x22" + kEtx + "9?17" },
        { "three or more stand between 0x1E, bytes above 0x7F pass", TCommand("XY"),
            "\x01\x02\x03"
            "abc\x7F\xFF",
            8, kStx + "0102FFFFXY311" + "\xB1" + "|\x1E\x21\x22\x23\x1E" + "abc\x7F\xFF" + kEtx + "9041" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes data = c.Data ? Bytes(c.Data, c.DataLength) : Bytes();
        EXPECT_EQ(Write(*session, c.Command, false, c.Data ? &data : nullptr), c.Expected);
    }
}

// The first write on a session carries '?' and later writes cycle '0' through '9'; character 11 of
// a frame without a link header is the sequence.
TEST_F(Protocol31Test, SequenceCharactersRunFromQuestionMarkThroughZeroToNineAndWrap)
{
    auto session = HostSession(m_protocol);
    std::string sequences;
    for (int i = 0; i < 13; ++i)
        sequences += Write(*session, TCommand("ST"), false, nullptr)[11];
    EXPECT_EQ(sequences, "?012345678901");
}

TEST_F(Protocol31Test, TheFrameCrcIsCrc16UsbWrittenAsOffsetNibbles)
{
    // 0xB4C8 is the value CRC-16/USB gives for the usual check string "123456789".
    EXPECT_EQ(TProtocol31::FrameCrc(U8("123456789"), 9), 0xB4C8);
    EXPECT_EQ(TProtocol31::FrameCrc(U8("abc"), 3), 0xA8B6);

    // 0xA8B6 travels as ':' '8' ';' '6': the CRC field of a frame is read
    // back as the same value.
    auto session = m_protocol.CreateSession(11, 10, -1, -1);
    // A request from 0102 to 0A0B with sequence '7', read by a session whose own address is 0A0B.
    const Bytes header = "0A0B0102RQ711";
    Bytes frame = kStx + header + "\xB4" + "|hi" + kEtx + "83:<";
    auto packet = Read(*session, frame);
    ASSERT_NE(packet, nullptr);
    // Each CRC character is a nibble plus 0x30, so "83:<" reads as 8, 3, 0xA, 0xC, which is
    // 0x83AC, the same value the frame computes to.
    EXPECT_EQ(packet->GetReceivedCrc(), 0x83AC);
    EXPECT_EQ(packet->GetComputedCrc(), 0x83AC);
    // A wrong CRC still yields a packet; the mismatch shows up only when GetReplyKind reports
    // CheckError.
    frame.replace(frame.size() - 4, 4, ":8;6");
    packet = Read(*session, frame);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->GetReceivedCrc(), 0xA8B6);
    EXPECT_EQ(m_protocol.GetReplyKind(*packet, session.get()), TReplyKind::CheckError);
}

TEST_F(Protocol31Test, EscapedDataDecodesToTheBytesThatWereSent)
{
    // The writer sends from 0A0B to 0102; the reader owns 0102 and has no fixed peer, so it
    // accepts every frame.
    auto writer = m_protocol.CreateSession(11, 10, 2, 1); // 0A0B -> 0102
    auto reader = m_protocol.CreateSession(2, 1, -1, -1); // 0102
    // The payloads cover each marker form, NUL and the marker bytes themselves, a control byte at
    // the end, an empty section, and all 256 byte values.
    std::vector<Bytes> payloads = { Bytes("\x01\x41", 2), Bytes("\x01\x02", 2), Bytes("\x01\x02\x03", 3),
        Bytes("\x00\x1F\x1E\x1D\x02\x03", 6), Bytes("x\x01", 2), Bytes("\x01", 1), Bytes() };
    Bytes all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    payloads.push_back(all);
    for (const Bytes& data : payloads) {
        SCOPED_TRACE(data.size());
        const Bytes frame = Write(*writer, TCommand("DT"), false, &data);
        // The only 0x03 in the frame is the ETX, five bytes from the end.
        EXPECT_EQ(frame.find('\x03'), frame.size() - 5) << "ETX only before the CRC";
        auto packet = Read(*reader, frame);
        ASSERT_NE(packet, nullptr);
        size_t length = 0;
        const uint8_t* bytes = packet->GetData(&length);
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(bytes), length), data);
        // Each frame is a fresh request, since the reader has sent nothing of its own.
        EXPECT_EQ(m_protocol.GetReplyKind(*packet, reader.get()), TReplyKind::Request);
    }
}

TEST_F(Protocol31Test, DestinationHalvesFilterWhatThisTerminalAccepts)
{
    // "**" in either half of the destination matches any value; otherwise both halves must equal
    // the reader's own 0A0B.
    const struct {
        const char* Destination;
        bool Accepted;
    } cases[] = {
        { "0A0B", true },
        { "****", true },
        { "**0B", true },
        { "0A**", true },
        { "0A0C", false },
        { "0B0B", false },
        { "**0C", false },
        { "0C**", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Destination);
        auto writer = m_protocol.CreateSession(2, 1, -1, -1);
        // A fresh pair each time, so the reader's peer starts as "****".
        auto reader = m_protocol.CreateSession(11, 10, -1, -1); // own 0A0B
        Bytes frame = Write(*writer, TCommand("RQ"), false, nullptr);
        // Overwrites destination characters 1 to 4, then sets the check byte to the XOR of header
        // characters 1 to 13 with the high bit set, so only the destination can decide.
        frame.replace(1, 4, c.Destination);
        uint8_t check = 0;
        for (size_t i = 1; i < 14; ++i)
            check ^= static_cast<uint8_t>(frame[i]);
        frame[14] = static_cast<char>(check | 0x80);
        auto packet = Read(*reader, frame);
        EXPECT_EQ(packet != nullptr, c.Accepted);
        auto* session = static_cast<TProtocol31::TSession31*>(reader.get());
        const std::string peer(session->GetPeerAddress().begin(), session->GetPeerAddress().end());
        EXPECT_EQ(peer, c.Accepted ? "0102" : "****") << "the source becomes the peer only when accepted";
    }
}

TEST_F(Protocol31Test, BadFramesGiveNoPacket)
{
    auto writer = m_protocol.CreateSession(11, 10, 2, 1);
    auto reader = m_protocol.CreateSession(2, 1, -1, -1);
    // The data holds a run of four control bytes and a run of two.
    const Bytes data("\x01\x02\x03\x04zz\x05\x06", 8);
    const Bytes good = Write(*writer, TCommand("DT"), false, &data);
    ASSERT_NE(Read(*reader, good), nullptr);

    Bytes badCheck = good;
    // Flipping one bit of the check byte rejects the frame before any other check.
    badCheck[14] ^= 0x01;
    EXPECT_EQ(Read(*reader, badCheck), nullptr) << "header check";
    EXPECT_EQ(Read(*reader, "no frame here"), nullptr) << "no STX";
    EXPECT_EQ(Read(*reader, good.substr(0, 14)), nullptr) << "shorter than a header";
    // Every cut of the frame before its last CRC character gives nothing,
    // and never a read past the bytes given (the sanitizers watch).
    for (size_t cut = 14; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes truncated = good.substr(0, cut);
        std::vector<uint8_t> exact(truncated.begin(), truncated.end());
        EXPECT_EQ(m_protocol.Decode(exact.data(), exact.size(), reader.get()), nullptr);
    }
    // A marker whose shifted bytes are cut off by ETX is a cut frame too.
    const Bytes cutMarker = kStx + "01020A0BDT?11" + "\xB4" + "|\x1D\x21" + kEtx + "0000";
    Bytes fixed = cutMarker;
    // The check byte is recomputed so that only the cut marker can reject the frame; the "0000"
    // CRC alone would not, since a wrong CRC still gives a packet.
    uint8_t check = 0;
    for (size_t i = 1; i < 14; ++i)
        check ^= static_cast<uint8_t>(fixed[i]);
    fixed[14] = static_cast<char>(check | 0x80);
    EXPECT_EQ(Read(*reader, fixed), nullptr);
}

TEST_F(Protocol31Test, ReceivedAnswersAreClassifiedAgainstThePendingRequest)
{
    // After two writes, '0' is the pending request's sequence.
    auto session = HostSession(m_protocol);
    (void)Write(*session, TCommand("ST"), false, nullptr); // '?'
    (void)Write(*session, TCommand("ST"), false, nullptr); // '0': pending
    // Builds an answer from 0102 to FFFF. Its CRC covers the header through the check byte and is
    // written as four nibbles from the top, each plus 0x30.
    auto frame = [](const char* command, char sequence) {
        Bytes header = Bytes("FFFF0102") + command + sequence + "11";
        uint8_t check = 0;
        for (char c : header)
            check ^= static_cast<uint8_t>(c);
        header += static_cast<char>(check | 0x80);
        const uint16_t crc = TProtocol31::FrameCrc(U8(header), header.size());
        Bytes crcText;
        for (int shift = 12; shift >= 0; shift -= 4)
            crcText += static_cast<char>(0x30 + ((crc >> shift) & 0x0F));
        return kStx + header + kEtx + crcText;
    };
    // '?' matches the pending request, any other digit than '0' is Stray, and "KA" is no answer
    // command, so it is read as a Request.
    const struct {
        Bytes Frame;
        TReplyKind Expected;
    } cases[] = {
        { frame("AK", '0'), TReplyKind::Acknowledge },
        { frame("NK", '0'), TReplyKind::Negative },
        { frame("RJ", '0'), TReplyKind::Reject },
        { frame("BS", '0'), TReplyKind::Busy },
        { frame("RD", '0'), TReplyKind::Ready },
        { frame("AK", '?'), TReplyKind::Acknowledge }, // '?' always answers the pending request
        { frame("AK", '5'), TReplyKind::Stray },
        { frame("BS", '9'), TReplyKind::Stray },
        { kStx + "FFFF0102AK011" + "\xB9" + kEtx + "4;<?", TReplyKind::CheckError }, // last digit wrong
        { frame("KA", '0'), TReplyKind::Request },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Frame.substr(9, 3));
        auto packet = Read(*session, c.Frame);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(m_protocol.GetReplyKind(*packet, session.get()), c.Expected);
        // GetReplyKind also stores the kind on the packet.
        EXPECT_EQ(packet->GetKind(), c.Expected);
    }
}

TEST_F(Protocol31Test, ARepeatedRequestIsRepeatUnlessTheLastReplyWasBusy)
{
    auto listener = m_protocol.CreateSession(11, 10, -1, -1);
    // A request with sequence '7'; the listener answers it with AK, which records AK as the last
    // reply.
    const Bytes request = kStx + "0A0B0102RQ711" + "\xB4" + "|hi" + kEtx + "83:<";

    auto first = Read(*listener, request);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_protocol.GetReplyKind(*first, listener.get()), TReplyKind::Request);
    (void)Write(*listener, TCommand("AK"), true, nullptr);

    // As these cases show, a repeated request counts as new when the last reply begins with 'B' or
    // has 'S' second; otherwise it is a Repeat.
    const struct {
        TCommand LastReply;
        TReplyKind Expected;
    } cases[] = {
        { TCommand("AK"), TReplyKind::Repeat }, { TCommand("DT"), TReplyKind::Repeat },
        { TCommand("BS"), TReplyKind::Request }, { TCommand("BX"), TReplyKind::Request }, // begins with 'B'
        { TCommand("XS"), TReplyKind::Request }, // 'S' second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((std::string { c.LastReply.First, c.LastReply.Second }));
        (void)Write(*listener, c.LastReply, true, nullptr);
        auto again = Read(*listener, request);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(m_protocol.GetReplyKind(*again, listener.get()), c.Expected);
    }
    // MarkBusy records "BS" as the last reply.
    listener->MarkBusy();
    EXPECT_EQ(listener->GetLastReply(), TCommand("BS"));
}

TEST_F(Protocol31Test, AnswersCarryTheRequestsSequenceAndAKIsSuppressedWhenNotAsked)
{
    const uint8_t header[] = { 'L', 'L' };
    m_protocol.SetLinkHeader(header, sizeof header);
    auto listener = m_protocol.CreateSession(11, 10, -1, -1);

    auto request = Read(*listener, kStx + "0A0B0102RQ711" + "\xB4" + "|hi" + kEtx + "83:<");
    ASSERT_NE(request, nullptr);
    (void)m_protocol.GetReplyKind(*request, listener.get());
    EXPECT_EQ(Write(*listener, TCommand("AK"), true, nullptr),
        "LL" + kStx + "01020A0BAK711" + "\xBD" + kEtx + ";>>?");

    // The peer asks for no acknowledgement ('0'): "AK" is not written, but
    // every other answer is, and the last reply is still recorded.
    auto quiet = Read(*listener, kStx + "0A0B0102RQ801" + "\xBA" + kEtx + "3=:6");
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(m_protocol.GetReplyKind(*quiet, listener.get()), TReplyKind::Request);
    std::vector<uint8_t> buffer(64);
    // Encode returns 0 and writes nothing for the suppressed AK.
    EXPECT_EQ(
        m_protocol.Encode(buffer.data(), buffer.size(), listener.get(), TCommand("AK"), true, nullptr, 0), 0);
    EXPECT_EQ(listener->GetLastReply(), TCommand("AK"));
    EXPECT_EQ(Write(*listener, TCommand("NK"), true, nullptr),
        "LL" + kStx + "01020A0BNK811" + "\xBD" + kEtx + "55><");
}

TEST_F(Protocol31Test, AStoredLinkHeaderGoesBeforeTheTerminalsAndTheLibraryIsAskedOnce)
{
    // The library will answer "TL" when asked for the terminal header.
    m_probe.SetLinkLiteHeader("TL");
    const int before = m_probe.LinkLiteHeaderCalls();
    auto session = HostSession(m_protocol);

    EXPECT_EQ(Write(*session, TCommand("ST"), false, nullptr).substr(0, 3), "TL\x02");
    const uint8_t stored[] = { 'S', 'H', 'D' };
    // A stored header takes precedence over the library's answer.
    m_protocol.SetLinkHeader(stored, sizeof stored);
    EXPECT_EQ(Write(*session, TCommand("ST"), false, nullptr).substr(0, 4), "SHD\x02");
    // Clearing the stored header falls back to the library's answer, which was cached at the first
    // write.
    m_protocol.SetLinkHeader(nullptr, 0);
    m_probe.SetLinkLiteHeader("XX"); // the library's first answer is kept
    EXPECT_EQ(Write(*session, TCommand("ST"), false, nullptr).substr(0, 3), "TL\x02");
    EXPECT_EQ(m_probe.LinkLiteHeaderCalls() - before, 1);
}

TEST_F(Protocol31Test, AnEmptyTerminalHeaderIsAskedForOnceAndWritesNone)
{
    // An empty library answer is cached too, so frames start straight with STX and the library is
    // asked only once.
    const int before = m_probe.LinkLiteHeaderCalls();
    auto session = HostSession(m_protocol);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Write(*session, TCommand("ST"), false, nullptr)[0], '\x02');
    EXPECT_EQ(m_probe.LinkLiteHeaderCalls() - before, 1);
}

TEST_F(Protocol31Test, FramesThatDoNotFitAreRefusedNeverCut)
{
    auto session = HostSession(m_protocol);
    const Bytes data(100, '\x01'); // one run: 102 escaped bytes
    std::vector<uint8_t> buffer(400, 0xEE);
    // 20 bytes cannot hold even a bare header frame, so Encode returns -1 rather than a cut frame.
    EXPECT_EQ(m_protocol.Encode(buffer.data(), 20, session.get(), TCommand("ST"), false, nullptr, 0), -1);
    // 100 bytes cannot hold the header plus the 102 escaped bytes.
    EXPECT_EQ(m_protocol.Encode(buffer.data(), 100, session.get(), TCommand("DT"), false, U8(data), 100), -1);
    // The header with a long stored link header does not fit the bare frame
    // size either; EncodeFrame sizes its buffer from this frame.
    const Bytes longHeader(150, 'H');
    // 150 'H' bytes are stored as the link header; GetFrameSize does not count them.
    m_protocol.SetLinkHeader(U8(longHeader), longHeader.size());
    const size_t bare = m_protocol.GetFrameSize(data.size());
    EXPECT_EQ(
        m_protocol.Encode(buffer.data(), bare, session.get(), TCommand("DT"), false, U8(data), 100), -1);
    std::vector<uint8_t> frame;
    // EncodeFrame sizes its own vector, so the frame fits and starts with the 150 'H' bytes, then
    // STX.
    const int32_t written
        = m_protocol.EncodeFrame(frame, session.get(), TCommand("DT"), false, U8(data), 100);
    ASSERT_GT(written, 0);
    EXPECT_EQ(frame.size(), static_cast<size_t>(written));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 151), longHeader + kStx);
}

TEST_F(Protocol31Test, SessionsTakeTheirAddressesFromIdsAndRefuseIdsBeyondAByte)
{
    // An id of -1 becomes "**", so a listener without a peer has the peer address "****".
    auto listener = m_protocol.CreateSession(255, 255, -1, -1);
    ASSERT_NE(listener, nullptr);
    auto* session = static_cast<TProtocol31::TSession31*>(listener.get());
    EXPECT_EQ(std::string(session->GetOwnAddress().begin(), session->GetOwnAddress().end()), "FFFF");
    EXPECT_EQ(std::string(session->GetPeerAddress().begin(), session->GetPeerAddress().end()), "****");
    auto half = m_protocol.CreateSession(0, 18, 3, -1);
    auto* halfSession = static_cast<TProtocol31::TSession31*>(half.get());
    EXPECT_EQ(std::string(halfSession->GetOwnAddress().begin(), halfSession->GetOwnAddress().end()), "1200");
    EXPECT_EQ(
        std::string(halfSession->GetPeerAddress().begin(), halfSession->GetPeerAddress().end()), "**03");

    // An own id must be 0 to 255; a peer id may also be -1, but 300 is refused.
    EXPECT_EQ(m_protocol.CreateSession(256, 1, 2, 3), nullptr);
    EXPECT_EQ(m_protocol.CreateSession(1, -1, 2, 3), nullptr);
    EXPECT_EQ(m_protocol.CreateSession(1, 1, 300, 3), nullptr);

    // Sessions are the same for equal own addresses and peer addresses that
    // are equal or "****".
    auto a = m_protocol.CreateSession(1, 1, 2, 2);
    EXPECT_TRUE(a->IsSame(*m_protocol.CreateSession(1, 1, -1, -1)));
    EXPECT_TRUE(a->IsSame(*a->Clone()));
    EXPECT_FALSE(a->IsSame(*m_protocol.CreateSession(1, 1, 3, 2)));
    EXPECT_FALSE(a->IsSame(*m_protocol.CreateSession(1, 2, 2, 2)));
}

TEST(Protocol31Settings, TheSettingsTextReplacesOnlyTheFieldsItHolds)
{
    // Fields are BlockSize;Retries;TimeoutMs;Nackable, with defaults 512;3;1500;Y. An empty field
    // keeps its default, "25a6" gives 0, "n" or "N" clears Nackable, and any other text leaves it
    // true.
    const struct {
        const wchar_t* Text;
        int32_t BlockSize, Retries, TimeoutMs;
        bool Nackable;
        const wchar_t* Described;
    } cases[] = {
        { L"", 512, 3, 1500, true, L"512;3;1500;Y" },
        { L"1024;5;3000;N", 1024, 5, 3000, false, L"1024;5;3000;N" },
        { L"256", 256, 3, 1500, true, L"256;3;1500;Y" },
        { L"25a6;;2000", 0, 3, 2000, true, L"0;3;2000;Y" },
        { L";;;n", 512, 3, 1500, false, L"512;3;1500;N" },
        { L";;;yes", 512, 3, 1500, true, L"512;3;1500;Y" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Text)));
        TProtocol31 protocol(L"P", 31, c.Text);
        EXPECT_EQ(protocol.GetBlockSize(), c.BlockSize);
        EXPECT_EQ(protocol.GetRetries(), c.Retries);
        EXPECT_EQ(protocol.GetFrameTimeout(), c.TimeoutMs);
        EXPECT_EQ(protocol.IsNackable(), c.Nackable);
        // Every settings text gives a protocol that expects a reply.
        EXPECT_TRUE(protocol.ExpectsReply());
        EXPECT_EQ(protocol.Describe(), c.Described);
    }
}

// --- Streams -------------------------------------------------------------------------

// Decodes every frame of a stream fed in the given pieces.
std::vector<Bytes> DecodeStream(TProtocol31& protocol, const Bytes& stream, const std::vector<size_t>& pieces)
{
    // The reader owns 0102 and has no fixed peer; the assembler limit is one byte more than the
    // frame of 4096 data bytes.
    auto session = protocol.CreateSession(2, 1, -1, -1);
    VekAgent::TFrameAssembler assembler(protocol.GetFrameSize(4096) + 1);
    std::vector<Bytes> decoded;
    // Frames that Decode rejects are dropped; each decoded one becomes its command, its sequence
    // character and its data.
    auto onFrame = [&](const uint8_t* frame, size_t length) {
        auto packet = protocol.Decode(frame, length, session.get());
        if (!packet)
            return;
        size_t dataLength = 0;
        const uint8_t* data = packet->GetData(&dataLength);
        decoded.push_back(
            Bytes { packet->GetCommand().First, packet->GetCommand().Second, packet->GetSequence() }
            + Bytes(reinterpret_cast<const char*>(data), dataLength));
    };
    size_t at = 0;
    for (size_t piece : pieces) {
        assembler.Feed(U8(stream) + at, piece, onFrame);
        at += piece;
    }
    // Feeds whatever the pieces left, which is the whole stream when no pieces are given.
    assembler.Feed(U8(stream) + at, stream.size() - at, onFrame);
    return decoded;
}

TEST_F(Protocol31Test, AStreamGivesTheSamePacketsWholeByteByByteAndInRandomPieces)
{
    auto writer = m_protocol.CreateSession(11, 10, 2, 1);
    // A fixed seed keeps the stream and the piece sizes the same on every run.
    std::mt19937 random(20261212);
    // Leading noise that includes an ETX must not produce a frame.
    Bytes stream = "noise\x03\x7F before the first frame";
    std::vector<Bytes> expected;
    for (int i = 0; i < 40; ++i) {
        Bytes data(random() % 300, '\0');
        for (char& c : data)
            c = static_cast<char>(random() % 256);
        const Bytes frame = Write(*writer, TCommand("DT"), false, &data);
        stream += frame;
        // The expected output is the command, the sequence character at index 11, and the data.
        expected.push_back(Bytes { 'D', 'T', frame[11] } + data);
        // On i = 3, 10, 17 and so on, 30 bytes start a frame with STX that the next frame's STX
        // must cut off.
        if (i % 7 == 3)
            stream += Bytes("\x02"
                            "0102garbage cut by the next STX",
                30);
        if (i % 5 == 1)
            stream += "line noise between frames";
    }

    EXPECT_EQ(DecodeStream(m_protocol, stream, {}), expected);
    // Feeds the stream one byte at a time.
    EXPECT_EQ(DecodeStream(m_protocol, stream, std::vector<size_t>(stream.size(), 1)), expected);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> pieces;
        for (size_t left = stream.size(); left > 0;) {
            // Random pieces of 1 to 64 bytes, with the last piece covering whatever is left.
            const size_t piece = std::min<size_t>(left, 1 + random() % 64);
            pieces.push_back(piece);
            left -= piece;
        }
        EXPECT_EQ(DecodeStream(m_protocol, stream, pieces), expected) << "round " << round;
    }
}

TEST_F(Protocol31Test, TheAssemblerDropsAFrameLongerThanItsLimitAndGoesOn)
{
    auto writer = m_protocol.CreateSession(11, 10, 2, 1);
    const Bytes big(200, 'b');
    const Bytes small = "s";
    const Bytes stream
        = Write(*writer, TCommand("DT"), false, &big) + Write(*writer, TCommand("DT"), false, &small);
    auto reader = m_protocol.CreateSession(2, 1, -1, -1);
    // The limit of 100 drops the frame with 200 data bytes. The one kept is 22 bytes: STX 1,
    // header 13, check 1, "|s" 2, ETX 1 and CRC 4.
    VekAgent::TFrameAssembler assembler(100);
    std::vector<size_t> lengths;
    for (char byte : stream)
        assembler.Feed(reinterpret_cast<const uint8_t*>(&byte), 1,
            [&](const uint8_t*, size_t length) { lengths.push_back(length); });
    EXPECT_EQ(lengths, std::vector<size_t>({ 22 }));
}

} // namespace
