// The host protocols' wire formats, byte for byte. The expected frames were
// worked out apart from the code (addresses, escapes, check byte, CRC field
// of "0" + nibble characters), so a change of layout shows here.
#include "comms/ProtocolEscaping.h"
#include "comms/TCommFrame.h"
#include "comms/TProtocol.h"
#include "comms/TProtocol30.h"
#include "comms/TProtocolStx.h"

#include "foundation/TException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

using namespace std::literals;

namespace {

constexpr uint32_t kTerminal = 5;
constexpr uint32_t kSubNet = 1;
constexpr uint32_t kHost = 0x63; // the default link entry's host address, 99

// Builds a protocol for terminal 05 on sub-network 01 that talks to host 63. The minor version is
// the last digit of the version, so 31 gives 3.1 frames whose check byte carries bit 7, and 30
// gives 3.0 frames without it. Create throws TException for a version outside its families, as the
// last test shows.
std::unique_ptr<TProtocol> Make(uint32_t version)
{
    auto protocol = TProtocol::Create(version, kTerminal, kSubNet);
    protocol->SetMinorVersion(version % 10);
    protocol->SetPeerAddress(kHost);
    return protocol;
}

// Returns exactly the bytes that the last BuildFrame left in the chosen buffer, up to its fill, so
// no stale bytes past the frame are compared.
std::string Built(TProtocol& protocol, TProtocol::FrameKind kind)
{
    const bool data = kind == TProtocol::FrameKind::Data;
    const uint8_t* bytes = data ? protocol.GetDataBuffer() : protocol.GetAckBuffer();
    return { reinterpret_cast<const char*>(bytes), data ? protocol.GetDataFill() : protocol.GetAckFill() };
}

std::string Build(TProtocol& protocol, std::string_view command, std::string_view data,
    TProtocol::FrameKind kind, bool dataField = true)
{
    protocol.BuildFrame(command, dataField ? reinterpret_cast<const uint8_t*>(data.data()) : nullptr,
        static_cast<uint32_t>(data.size()), kind);
    return Built(protocol, kind);
}

// Feeds bytes into the data (or acknowledgement) buffer in pieces of step
// bytes, as a device would; the outcome once judged, -1 when never judged.
int32_t Feed(TProtocol& protocol, std::string_view bytes, TProtocol::FrameKind kind, size_t step = 1)
{
    const bool data = kind == TProtocol::FrameKind::Data;
    for (size_t at = 0; at < bytes.size(); at += step) {
        const size_t n = std::min(step, bytes.size() - at);
        uint8_t* buffer = data ? protocol.GetDataBuffer() : protocol.GetAckBuffer();
        const uint32_t fill = data ? protocol.GetDataFill() : protocol.GetAckFill();
        // Each piece is appended at the current fill, where a device read would land, and the
        // parser is told only how many new bytes arrived. It therefore keeps a partial frame
        // between calls. Pieces after the judged one are never fed.
        std::memcpy(buffer + fill, bytes.data() + at, n);
        // If a parse judges a frame but writes no outcome, this preset is what comes back; the
        // answers test relies on it for RY.
        int32_t outcome = kFrameNoAnswer;
        const bool judged = data ? protocol.ParseData(static_cast<uint32_t>(n), outcome)
                                 : protocol.ParseAck(static_cast<uint32_t>(n), outcome);
        if (judged)
            return outcome;
    }
    return -1;
}

// Length holds ExtractFrame's result: the data length, or a negative code such as kDecodeTooLong
// or kDecodeInvalid, in which case Data stays empty.
struct Extracted {
    std::string Command;
    int32_t Length = 0;
    std::string Data;
};

Extracted Extract(TProtocol& protocol, TProtocol::FrameKind kind, uint32_t room = TCommFrame::kMaxDataLength)
{
    char command[2] = {};
    // One byte more than the room handed to ExtractFrame.
    std::vector<uint8_t> data(room + 1);
    Extracted out;
    out.Length = protocol.ExtractFrame(command, data.data(), room, kind);
    out.Command.assign(command, 2);
    if (out.Length > 0)
        out.Data.assign(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(out.Length));
    return out;
}

// Puts a hand-made frame's check byte (3.x) and CRC right again.
std::string Reframe(std::string frame, uint32_t version)
{
    if (version >= 30) {
        uint8_t check = 0;
        // The 3.x check byte is the XOR of bytes 1 to 13: both addresses, the command, the
        // sequence and the two characters after it. For the 3.1 frame of AB with "hi" this comes
        // to 0x3C, stored as 0xBC because minor version 1 sets bit 7. The 3.0 frame without data
        // gives 0x3D, stored unchanged.
        for (int i = 1; i <= 13; ++i)
            check ^= static_cast<uint8_t>(frame[static_cast<size_t>(i)]);
        frame[14] = static_cast<char>(version % 10 >= 1 ? check | 0x80 : check);
    }
    // The CRC runs from the byte after STX up to the first ETX; escaping keeps control bytes out
    // of the data, so that first ETX ends the frame. The trailing 0x16 of a 1.x frame, after the
    // CRC, is left in place.
    const size_t etx = frame.find('\x03');
    // CRC-16 over the reflected polynomial 0xA001, started at 0xFFFF and inverted at the end.
    uint16_t crc = 0xFFFF;
    for (size_t i = 1; i < etx; ++i) {
        crc ^= static_cast<uint8_t>(frame[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    crc = static_cast<uint16_t>(~crc);
    // Each nibble is written, most significant first, as 0x30 plus its value. Every character
    // therefore lies in 0x30 to 0x3F, like the 0x3C and 0x3F seen in the tables.
    for (int i = 0; i < 4; ++i)
        frame[etx + 1 + static_cast<size_t>(i)] = static_cast<char>(0x30 + ((crc >> (12 - 4 * i)) & 0xF));
    return frame;
}

TEST(ProtocolFraming, BuildsTheTerminalsFramesByteForByte)
{
    using Kind = TProtocol::FrameKind;
    // A 1.x frame is STX, destination and source address as two digit characters each, command,
    // sequence, optional bar and data, ETX, CRC, then 0x16. A 3.x frame puts a sub-network before
    // each address, adds two characters and a check byte after the sequence, and ends with the
    // CRC. A 1.x acknowledgement has no sequence, while a 3.x one carries "?" before any data
    // frame.
    struct Case {
        const char* Name;
        uint32_t Version;
        std::string_view Command;
        std::string_view Data;
        Kind FrameKind;
        std::string_view Expected;
    } cases[] = {
        { "1.x data", 10, "AB", "hi", Kind::Data,
            "\x02\x36\x33\x30\x35\x41\x42\x3F\x7C\x68\x69\x03\x3C\x32\x31\x3C\x16"sv },
        { "1.x data without data", 10, "AB", "", Kind::Data,
            "\x02\x36\x33\x30\x35\x41\x42\x3F\x03\x35\x33\x3D\x38\x16"sv },
        { "1.x acknowledgement", 10, "AK", "", Kind::Ack,
            "\x02\x36\x33\x30\x35\x41\x4B\x03\x31\x3F\x39\x31\x16"sv },
        { "1.x escapes of one, two and three control bytes", 10, "XY", "\x0D-\x0D\x0A-\x01\x02\x03"sv,
            Kind::Data,
            "\x02\x36\x33\x30\x35\x58\x59\x3F\x7C\x1F\x2D\x2D\x1D\x2D\x2A\x2D\x1E\x21\x22\x23\x1E\x03"
            "\x31\x31\x3B\x33\x16"sv },
        { "3.1 data, check byte with bit 7", 31, "AB", "hi", Kind::Data,
            "\x02\x30\x31\x36\x33\x30\x31\x30\x35\x41\x42\x3F\x31\x31\xBC\x7C\x68\x69\x03\x34\x37\x3D\x3C"sv },
        { "3.0 data without data, check byte without bit 7", 30, "AB", "", Kind::Data,
            "\x02\x30\x31\x36\x33\x30\x31\x30\x35\x41\x42\x3F\x31\x30\x3D\x03\x3D\x3E\x35\x3F"sv },
        { "3.1 acknowledgement before any data frame carries ?", 31, "AK", "", Kind::Ack,
            "\x02\x30\x31\x36\x33\x30\x31\x30\x35\x41\x4B\x3F\x31\x31\xB5\x03\x32\x39\x38\x32"sv },
        { "radio answer", 20, "AK", "", Kind::Ack, "AK\r\n"sv },
    };
    for (const Case& c : cases) {
        auto protocol = Make(c.Version);
        // Only the radio family with empty data is built without a data field; every other case
        // passes one.
        const bool field = !(c.Version == 20 && c.Data.empty());
        EXPECT_EQ(Build(*protocol, c.Command, c.Data, c.FrameKind, field), c.Expected) << c.Name;
    }
}

// The escaped field in the table above is "\x1F\x2D" "-" ...: check the
// escapes alone against the documented examples too.
TEST(ProtocolFraming, EscapesRunsOfControlBytesAsDocumented)
{
    // One control byte becomes 0x1F followed by the byte plus 0x20. Two become 0x1D followed by
    // both plus 0x20. Three or more are bracketed by 0x1E, each plus 0x20. Bytes from 0x20 up,
    // including 0x7F and 0xFF, pass unchanged, and empty input gives empty output.
    struct Case {
        std::string_view Plain;
        std::string_view Escaped;
    } cases[] = {
        { "\x0D"sv, "\x1F\x2D"sv },
        { "\x0D\x0A"sv, "\x1D\x2D\x2A"sv },
        { "\x01\x02\x03"sv, "\x1E\x21\x22\x23\x1E"sv },
        { "a\xFF\x7F"sv, "a\xFF\x7F"sv },
        { ""sv, ""sv },
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        const uint32_t n = EscapeFrameData(
            reinterpret_cast<const uint8_t*>(c.Plain.data()), static_cast<uint32_t>(c.Plain.size()), out);
        EXPECT_EQ(std::string_view(reinterpret_cast<char*>(out), n), c.Escaped);
        uint8_t back[32];
        // The room passed is one less than the buffer.
        const int32_t length = UnescapeFrameData(out, n, back, sizeof back - 1);
        ASSERT_EQ(length, static_cast<int32_t>(c.Plain.size()));
        EXPECT_EQ(std::string_view(reinterpret_cast<char*>(back), static_cast<size_t>(length)), c.Plain);
    }
}

TEST(ProtocolFraming, EscapingRoundTripsEveryByteAndStaysWithinItsBound)
{
    // A fixed seed, so every run checks the same 200 inputs. About one byte in four is drawn from
    // 0x00 to 0x1F, so runs of one, two and more control bytes are frequent.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> plain(random() % 300);
        for (auto& b : plain)
            b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 0x20 : random() % 256);
        // MaxEscapedLength sizes the output for the worst case, and the ASSERT_LE below shows the
        // encoder stayed inside it.
        std::vector<uint8_t> escaped(MaxEscapedLength(static_cast<uint32_t>(plain.size())));
        const uint32_t n = EscapeFrameData(plain.data(), static_cast<uint32_t>(plain.size()), escaped.data());
        ASSERT_LE(n, escaped.size());
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_GE(escaped[i], 0x1D) << "no control byte but the escapes goes on the wire";
        // One spare byte beyond the room given to UnescapeFrameData; it is dropped before the
        // comparison.
        std::vector<uint8_t> back(plain.size() + 1);
        ASSERT_EQ(UnescapeFrameData(escaped.data(), n, back.data(), static_cast<uint32_t>(plain.size())),
            static_cast<int32_t>(plain.size()));
        back.pop_back();
        EXPECT_EQ(back, plain);

        // The radio escaping must round-trip the same input within the same bound, but its output
        // is not checked for control bytes.
        std::vector<uint8_t> radio(MaxEscapedLength(static_cast<uint32_t>(plain.size())));
        const uint32_t r = EscapeRadioData(plain.data(), static_cast<uint32_t>(plain.size()), radio.data());
        ASSERT_LE(r, radio.size());
        std::vector<uint8_t> radioBack(plain.size() + 1);
        ASSERT_EQ(UnescapeRadioData(radio.data(), r, radioBack.data(), static_cast<uint32_t>(plain.size())),
            static_cast<int32_t>(plain.size()));
        radioBack.pop_back();
        EXPECT_EQ(radioBack, plain);
    }
}

TEST(ProtocolFraming, RefusesFieldsWithAZeroOrACutEscapeAndBoundsTheOutput)
{
    // A zero byte is refused whether it is plain or follows an escape, and so is an escape cut
    // short. A field one byte longer than the room gives kDecodeTooLong, while one that exactly
    // fills the room decodes to its full length.
    struct Case {
        std::string_view Field;
        uint32_t Room;
        int32_t Expected;
    } cases[] = {
        { "ab\x00"sv, 10, kDecodeInvalid },
        { "\x1F\x00"sv, 10, kDecodeInvalid },
        { "\x1D\x2D"sv, 10, kDecodeInvalid }, // the second operand is missing
        { "\x1F"sv, 10, kDecodeInvalid },
        { "abcd"sv, 3, kDecodeTooLong },
        { "abc"sv, 3, 3 },
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        EXPECT_EQ(UnescapeFrameData(reinterpret_cast<const uint8_t*>(c.Field.data()),
                      static_cast<uint32_t>(c.Field.size()), out, c.Room),
            c.Expected)
            << c.Field.size();
    }
}

TEST(ProtocolFraming, NumbersDataFramesFromQuestionMarkThroughNineAndAround)
{
    for (uint32_t version : { 10u, 31u }) {
        auto protocol = Make(version);
        // The sequence character sits at offset 7 in 1.x, after STX, two addresses and the
        // command. In 3.x it sits at 11, because each address has a sub-network before it.
        const size_t sequenceAt = version == 10 ? 7 : 11;
        std::string seen;
        // The first frame carries "?", then 0 through 9 follow; after 9 the numbering returns to
        // 0, not to "?".
        for (int i = 0; i < 12; ++i)
            seen += Build(*protocol, "AB", "", TProtocol::FrameKind::Data)[sequenceAt];
        EXPECT_EQ(seen, "?01234567890") << version;
    }
}

TEST(ProtocolFraming, PutsAStoredLinkHeaderBeforeSTXOutsideTheCRC)
{
    auto protocol = Make(31);
    // The header bytes are written as they are, before STX.
    protocol->SetLinkHeader("HDR!");
    EXPECT_EQ(Build(*protocol, "AB", "x", TProtocol::FrameKind::Data),
        "\x48\x44\x52\x21\x02\x30\x31\x36\x33\x30\x31\x30\x35\x41\x42\x3F\x31\x31\xBC\x7C\x78\x03\x3D\x31\x33\x36"sv);
}

// Frames a host sends to terminal 05 from host 63.
constexpr std::string_view kHostClock1x
    = "\x02\x30\x35\x36\x33\x54\x54\x33\x7C\x32\x30\x32\x36\x30\x32\x32\x39\x32\x33\x35\x39\x35\x39\x03\x36\x3B\x37\x33\x16"sv;
// Addressed to sub-network 01, terminal 05, from sub-network 01, host 63, with command QX,
// sequence "0" and no data.
constexpr std::string_view kHostQuit3x
    = "\x02\x30\x31\x30\x35\x30\x31\x36\x33\x51\x58\x30\x31\x31\xB9\x03\x3C\x31\x3F\x36"sv;

TEST(ProtocolFraming, ParsesAHostFrameWhateverPiecesItComesIn)
{
    // Pieces of 1, 3 and 100 bytes, where 100 covers each frame whole in one read. The leading
    // noise and the 0x01 before STX are skipped by the parser.
    for (size_t step : { size_t { 1 }, size_t { 3 }, size_t { 100 } }) {
        auto v1 = Make(10);
        EXPECT_EQ(Feed(*v1, "noise\x01"s + std::string(kHostClock1x), TProtocol::FrameKind::Data, step),
            kFrameGood);
        Extracted clock = Extract(*v1, TProtocol::FrameKind::Data);
        EXPECT_EQ(clock.Command, "TT");
        EXPECT_EQ(clock.Data, "20260229235959");
        // The 1.x clock frame carries sequence '3' at offset 7.
        EXPECT_EQ(v1->GetLastSequence(), '3');

        auto v3 = Make(31);
        EXPECT_EQ(Feed(*v3, kHostQuit3x, TProtocol::FrameKind::Data, step), kFrameGood);
        Extracted quit = Extract(*v3, TProtocol::FrameKind::Data);
        EXPECT_EQ(quit.Command, "QX");
        EXPECT_EQ(quit.Length, 0);
    }
}

TEST(ProtocolFraming, DropsForeignAndDamagedFramesWithoutAnOutcome)
{
    // Each case changes one field of the valid 3.x quit frame: offset 1 is the destination
    // sub-network, 3 the destination terminal, 7 the source host and 14 the check byte. None of
    // them is judged, and the parser empties its buffer.
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        { "no STX at all", "hello there" },
        { "another terminal", std::string(kHostQuit3x).replace(3, 2, "06") },
        { "another sub-network", std::string(kHostQuit3x).replace(1, 2, "02") },
        { "another host", std::string(kHostQuit3x).replace(7, 2, "64") },
        { "a wrong check byte", std::string(kHostQuit3x).replace(14, 1, "\x39") },
    };
    for (const Case& c : cases) {
        auto protocol = Make(31);
        EXPECT_EQ(Feed(*protocol, c.Bytes, TProtocol::FrameKind::Data), -1) << c.Name;
        EXPECT_EQ(protocol->GetDataFill(), 0u) << c.Name << ": the bytes are discarded";
    }
}

TEST(ProtocolFraming, TakesAnyAddressFromStars)
{
    // Stars stand for any value in an address field; each case says which field, and in which
    // family, may hold them. Reframe recomputes the check byte and CRC after the replacement, so
    // only the address differs.
    struct Case {
        uint32_t Version;
        size_t At;
        std::string_view Stars;
    } cases[] = {
        { 10, 1, "**" }, // to any terminal
        { 10, 3, "**" }, // from any host
        { 31, 1, "****" }, // to any sub-network and terminal
        { 31, 3, "**" }, // to any terminal of our sub-network
        { 31, 5, "****" }, // from anywhere
    };
    for (const Case& c : cases) {
        std::string frame(c.Version == 10 ? kHostClock1x : kHostQuit3x);
        frame.replace(c.At, c.Stars.size(), c.Stars);
        auto protocol = Make(c.Version);
        EXPECT_EQ(Feed(*protocol, Reframe(frame, c.Version), TProtocol::FrameKind::Data), kFrameGood)
            << c.Version << " at " << c.At;
    }
}

TEST(ProtocolFraming, TellsRepeatedFramesFromNewOnes)
{
    auto protocol = Make(10);
    EXPECT_EQ(Feed(*protocol, kHostClock1x, TProtocol::FrameKind::Data), kFrameGood);
    // ResetDataParser empties the buffer but keeps the remembered sequence, so the same 1.x frame
    // fed again is a repeat.
    protocol->ResetDataParser();
    EXPECT_EQ(Feed(*protocol, kHostClock1x, TProtocol::FrameKind::Data), kFrameRepeat);

    // Sequence "?" is never a repeat.
    auto v3 = Make(31);
    // A host-side object with the addresses swapped, whose first data frame carries sequence "?".
    auto host = TProtocol::Create(31, 0x63, kSubNet);
    host->SetMinorVersion(1);
    host->SetPeerAddress(kTerminal);
    host->BuildFrame("QX", nullptr, 0, TProtocol::FrameKind::Data);
    const std::string first = Built(*host, TProtocol::FrameKind::Data);
    ASSERT_EQ(first[11], '?');
    EXPECT_EQ(Feed(*v3, first, TProtocol::FrameKind::Data), kFrameGood);
    v3->ResetDataParser();
    EXPECT_EQ(Feed(*v3, first, TProtocol::FrameKind::Data), kFrameGood);

    // After ResetSequence the same frame is new again.
    v3->ResetDataParser();
    EXPECT_EQ(Feed(*v3, kHostQuit3x, TProtocol::FrameKind::Data), kFrameGood);
    v3->ResetDataParser();
    EXPECT_EQ(Feed(*v3, kHostQuit3x, TProtocol::FrameKind::Data), kFrameRepeat);
    v3->ResetSequence();
    v3->ResetDataParser();
    EXPECT_EQ(Feed(*v3, kHostQuit3x, TProtocol::FrameKind::Data), kFrameGood);
}

TEST(ProtocolFraming, ReportsABadCRCAndTakesItsSequenceCharacter)
{
    auto protocol = Make(10);
    std::string damaged(kHostClock1x);
    // Flips the low bit of the last CRC character, just before the closing 0x16.
    damaged[damaged.size() - 2] ^= 1;
    EXPECT_EQ(Feed(*protocol, damaged, TProtocol::FrameKind::Data), kFrameBadCrc);
    // Even with a bad CRC the frame is judged and its sequence character taken. The good frame
    // that follows with the same sequence is still new.
    EXPECT_EQ(protocol->GetLastSequence(), '3');
    protocol->ResetDataParser();
    EXPECT_EQ(Feed(*protocol, kHostClock1x, TProtocol::FrameKind::Data), kFrameGood)
        << "the remembered CRC is the one of the last good frame";
}

TEST(ProtocolFraming, JudgesAnswersAndIgnoresEverythingElse)
{
    // Answers as a host with identifiers swapped would build them.
    auto answer = [](uint32_t version, std::string_view command, char sequence) {
        // Built as the host would build it: 0x63 as its own address and terminal 5 as its peer, so
        // the answer is addressed to the terminal under test.
        auto host = TProtocol::Create(version, 0x63, kSubNet);
        host->SetMinorVersion(version % 10);
        host->SetPeerAddress(kTerminal);
        std::string frame = Build(*host, command, "", TProtocol::FrameKind::Ack);
        if (version >= 30 && sequence != '?') {
            // A 3.x answer carries the sequence it answers: rebuild after one
            // data frame received with it.
            auto peer = TProtocol::Create(version, 0x63, kSubNet);
            peer->SetMinorVersion(version % 10);
            peer->SetPeerAddress(kTerminal);
            auto terminal = Make(version);
            // The terminal's first data frame carries "?", so the answer the peer builds after
            // receiving it carries "?" too.
            terminal->BuildFrame("AB", nullptr, 0, TProtocol::FrameKind::Data);
            const std::string sent = Built(*terminal, TProtocol::FrameKind::Data);
            EXPECT_EQ(Feed(*peer, sent, TProtocol::FrameKind::Data), kFrameGood);
            frame = Build(*peer, command, "", TProtocol::FrameKind::Ack);
        }
        return frame;
    };
    struct Case {
        uint32_t Version;
        std::string_view Command;
        int32_t Expected; // -1: not judged; kFrameNoAnswer: judged, preset kept
    } cases[] = {
        { 10, "AK", kFrameAck },
        { 10, "NK", kFrameNak },
        { 10, "BS", kFrameBusy },
        { 10, "RJ", kFrameRejected },
        { 10, "XX", -1 },
        { 31, "AK", kFrameAck },
        { 31, "RJ", kFrameRejected },
        { 31, "RY", kFrameNoAnswer },
        { 31, "QX", -1 },
    };
    // Each case uses a fresh terminal that has sent nothing, and its 3.x answer carries "?".
    for (const Case& c : cases) {
        auto terminal = Make(c.Version);
        EXPECT_EQ(Feed(*terminal, answer(c.Version, c.Command, '?'), TProtocol::FrameKind::Ack), c.Expected)
            << c.Version << " " << c.Command;
    }

    // A 3.x answer must carry the last sequence sent, or "?".
    auto terminal = Make(31);
    terminal->BuildFrame("AB", nullptr, 0, TProtocol::FrameKind::Data); // sends "?"
    terminal->BuildFrame("AB", nullptr, 0, TProtocol::FrameKind::Data); // sends "0"
    EXPECT_EQ(Feed(*terminal, answer(31, "AK", '?'), TProtocol::FrameKind::Ack), kFrameAck);
    terminal->ResetAckParser();
    std::string stale = answer(31, "AK", '0'); // answers "?" (the peer saw the first)
    // The sequence character at offset 11 is changed to one the terminal never sent; the frame is
    // not judged.
    stale[11] = '7';
    EXPECT_EQ(Feed(*terminal, stale, TProtocol::FrameKind::Ack), -1);
}

TEST(ProtocolFraming, LearnsThePeerAddressWhenNotCheckingIt)
{
    auto protocol = Make(31);
    // With peer address 0 and the check on, the frame from host 63 is dropped. With the check off
    // the frame is taken, and its source address becomes the peer address.
    protocol->SetPeerAddress(0);
    EXPECT_EQ(Feed(*protocol, kHostQuit3x, TProtocol::FrameKind::Data), -1) << "checked: host 63 is not 00";
    protocol->SetPeerAddressCheck(false);
    protocol->ResetDataParser();
    EXPECT_EQ(Feed(*protocol, kHostQuit3x, TProtocol::FrameKind::Data), kFrameGood);
    EXPECT_EQ(protocol->GetPeerAddress(), kHost);
}

TEST(ProtocolFraming, BoundsTheExtractedDataAndRefusesABadEscape)
{
    auto host = TProtocol::Create(31, 0x63, kSubNet);
    host->SetMinorVersion(1);
    host->SetPeerAddress(kTerminal);
    // The frame with 6000 data bytes is fed in 1500-byte pieces and parses as good. Extraction
    // into kMaxDataLength bytes then returns kDecodeTooLong.
    const std::string big(6000, 'x');
    host->BuildFrame("AB", reinterpret_cast<const uint8_t*>(big.data()), 6000, TProtocol::FrameKind::Data);
    auto terminal = Make(31);
    ASSERT_EQ(Feed(*terminal, Built(*host, TProtocol::FrameKind::Data), TProtocol::FrameKind::Data, 1500),
        kFrameGood);
    EXPECT_EQ(Extract(*terminal, TProtocol::FrameKind::Data).Length, kDecodeTooLong);

    // A 0x00 inside the data field (the CRC still matches).
    host->BuildFrame("AB", reinterpret_cast<const uint8_t*>("ab"), 2, TProtocol::FrameKind::Data);
    std::string frame = Built(*host, TProtocol::FrameKind::Data);
    const size_t bar = frame.find('|');
    // A zero byte replaces the first data byte. Reframe makes the check byte and CRC match again,
    // so the parse succeeds and only decoding meets the zero.
    frame[bar + 1] = '\0';
    frame = Reframe(frame, 31);
    terminal->ResetDataParser();
    ASSERT_EQ(Feed(*terminal, frame, TProtocol::FrameKind::Data), kFrameGood);
    EXPECT_EQ(Extract(*terminal, TProtocol::FrameKind::Data).Length, kDecodeInvalid);
}

TEST(ProtocolFraming, RadioFramesCarryCommandBarDataAndCRLF)
{
    using Kind = TProtocol::FrameKind;
    // The expected radio frames hold no addresses, no sequence and no CRC: a command, an optional
    // bar with data, then CR LF.
    struct Case {
        std::string_view Command;
        std::string_view Data;
        bool Field;
        std::string_view Expected;
    } cases[] = {
        { "AK", "", false, "AK\r\n"sv },
        { "QX", "", true, "QX|\r\n"sv },
        { "TF", "", true, "TF|\x1D\r\n"sv },
        { "TF", "a\x0D\x80\xFF"sv, true, "TF|a\x1E\x2D\x1F\x00\x1F\x7F\x1D\r\n"sv },
        { "ST", "1|x", true, "ST|1|x\r\n"sv },
    };
    for (const Case& c : cases) {
        auto protocol = Make(20);
        EXPECT_EQ(Build(*protocol, c.Command, c.Data, Kind::Data, c.Field), c.Expected) << c.Command;
        // And back: the terminal's frame read by another radio object.
        auto reader = Make(20);
        ASSERT_EQ(Feed(*reader, c.Expected, Kind::Data), kFrameGood);
        Extracted got = Extract(*reader, Kind::Data);
        EXPECT_EQ(got.Command, c.Command);
        EXPECT_EQ(got.Data, c.Data);
    }
    auto protocol = Make(20);
    EXPECT_EQ(protocol->GetVersion(), 20u);
    // A radio frame carries no sequence, so the last sequence stays a space.
    EXPECT_EQ(protocol->GetLastSequence(), ' ');
    // Fed in 5-byte pieces that end in a CR, the frame is not judged until the LF arrives in a
    // later call, so the parser keeps the partial bytes across calls.
    EXPECT_EQ(Feed(*protocol, "TT|20260101000000\r"sv, Kind::Data, 5), -1);
    EXPECT_EQ(Feed(*protocol, "\n"sv, Kind::Data), kFrameGood) << "the CR came in an earlier read";
    EXPECT_EQ(Feed(*protocol, "BS\r\n"sv, Kind::Ack), kFrameBusy);
    protocol->ResetAckParser();
    // Once the acknowledgement parser is reset, an unknown answer such as XX is not judged.
    EXPECT_EQ(Feed(*protocol, "XX\r\n"sv, Kind::Ack), -1);
}

TEST(ProtocolFraming, TakesParametersInRangeOnly)
{
    auto protocol = Make(31);
    EXPECT_EQ(protocol->GetPacketSize(), 512u);
    EXPECT_EQ(protocol->GetRetries(), 2u);
    EXPECT_EQ(protocol->GetTimeout(), 1500u);
    // SetParam indexes are 1 for packet size, 2 for retries and 3 for timeout. A packet size of
    // 5000, a timeout of 0 and a non-numeric value are each ignored, leaving the defaults.
    protocol->SetParam(1, "5000");
    protocol->SetParam(3, "0");
    protocol->SetParam(2, "abc");
    EXPECT_EQ(protocol->GetPacketSize(), 512u);
    EXPECT_EQ(protocol->GetTimeout(), 1500u);
    EXPECT_EQ(protocol->GetRetries(), 2u);
    // ApplyParams takes the same values in index order, separated by semicolons. An empty entry
    // leaves its value unchanged, so "1024;;3000" keeps the retries.
    protocol->ApplyParams("1024;;3000");
    EXPECT_EQ(protocol->GetPacketSize(), 1024u);
    EXPECT_EQ(protocol->GetRetries(), 2u);
    EXPECT_EQ(protocol->GetTimeout(), 3000u);
    // A leading empty entry keeps the packet size. Unlike a zero timeout, zero retries are
    // accepted.
    protocol->ApplyParams(";0");
    EXPECT_EQ(protocol->GetRetries(), 0u);

    struct Defaults {
        uint32_t Version, Reported, Packet, Retries, Timeout, DataBuffer;
    } defaults[] = {
        { 10, 10, 400, 2, 1500, 4096 * 2 + 13 },
        { 17, 17, 400, 2, 1500, 4096 * 2 + 13 },
        { 29, 20, 544, 1, 2000, 544 * 2 },
        { 31, 31, 512, 2, 1500, (4096 + 10) * 2 },
    };
    // Version 17 reports itself while 29 reports 20. The data buffer is 8205 bytes for 10 and 17,
    // 1088 for 29 and 8212 for 31, and the acknowledgement buffer is 128 bytes for all four.
    for (const Defaults& d : defaults) {
        auto p = Make(d.Version);
        EXPECT_EQ(p->GetVersion(), d.Reported);
        EXPECT_EQ(p->GetPacketSize(), d.Packet);
        EXPECT_EQ(p->GetRetries(), d.Retries);
        EXPECT_EQ(p->GetTimeout(), d.Timeout);
        EXPECT_EQ(p->GetDataBufferSize(), d.DataBuffer);
        EXPECT_EQ(p->GetAckBufferSize(), 128u);
    }
    // Versions 0, 9, 40 and 99 belong to no family, and each makes Create throw.
    for (uint32_t bad : { 0u, 9u, 40u, 99u })
        EXPECT_THROW((void)TProtocol::Create(bad, 1, 1), TException) << bad;
}

} // namespace
