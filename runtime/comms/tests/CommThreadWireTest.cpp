// The communication thread against a host of the tests' own over TCP
// loopback: frames checked byte for byte with the host's own codec, answers
// (AK, NK, BS, RJ, silence), retries, duplicates, server mode with the host
// commands, aborts and a lost link. Time-outs and busy waits run on the
// manual clock, moved by the host while it stays silent.
#include "WireFixture.h"

#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using ClassicHost::Framing;

namespace {

using VekTest::kSubNet;
using VekTest::kTerminal;
using VekTest::WireFixture;

// For each framing a fresh link is opened, one "AB" record is sent and the host's AK with text
// "fine" must end the exchange as good, with that code and text in the exchange results and the
// acknowledged counter at 1.
TEST_F(WireFixture, SendsARecordAndTakesTheHostsAcknowledgement)
{
    for (Framing framing : { Framing::V1, Framing::V3, Framing::Radio }) {
        SCOPED_TRACE(static_cast<int>(framing));
        Open(framing);
        // Radio frames end at CR LF, so their data cannot hold one.
        const std::string data = framing == Framing::Radio ? "one|two" : "one|two\r\n\x01";
        Send("AB", data);
        auto frame = host->Read();
        ASSERT_TRUE(frame);
        // The first frame on a newly opened link carries the sequence character '?', so the host
        // codec's encoding with '?' must match the received bytes exactly.
        EXPECT_EQ(frame->Raw, Expected(framing, "AB", data, '?'));
        EXPECT_EQ(frame->Data, data);
        EXPECT_TRUE(frame->CrcOk);
        host->Answer("AK", "fine");
        EXPECT_EQ(Wait(), kFrameGood);
        TCommExchangeResults& results = thread->GetExchangeResults();
        EXPECT_EQ(std::string(results.ResultCode, 2), "AK");
        EXPECT_EQ(results.ResultText, "fine");
        EXPECT_EQ(results.Counters[0], 1u);
        // Closing link 1 lets the next framing's Open start a new link, whose first frame is again
        // expected with sequence '?'.
        thread->CloseLink(1);
    }
}

// The terminal's own link header (what the hardware library hands out)
// stands before STX of every frame it sends, outside the CRC, unless a 3.x
// link was opened with a header of its own; a 1.x link has no header of its
// own to set.
struct HardwareHeaderWire : WireFixture {
    // The hook is installed before the thread starts, so every frame the thread sends can take
    // "_27_" as the terminal's link header.
    void BeforeStart(TCommThread& commThread) override
    {
        TCommHooks hooks;
        hooks.GetLinkHeader = [] { return std::string("_27_"); };
        commThread.SetHooks(std::move(hooks));
    }
};

// Before holds the bytes ahead of STX, and Raw is compared without them; a good CRC with "_27_" or
// "HDR!" in front shows the header is outside the checked part.
TEST_F(HardwareHeaderWire, PutsTheTerminalsLinkHeaderBeforeFramesWithoutOneOfTheirOwn)
{
    const struct {
        Framing Link;
        const wchar_t* Stored; // the header the link was opened with
        const char* Before; // what stands before STX
    } cases[] = {
        { Framing::V1, L"", "_27_" },
        { Framing::V3, L"", "_27_" },
        { Framing::V3, L"HDR!", "HDR!" },
        { Framing::V1, L"HDR!", "_27_" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.Link) << " " << Platform::WideToUtf8(c.Stored));
        Open(c.Link, "", 0, c.Stored);
        Send("AB", "x");
        auto frame = host->Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Before, c.Before);
        EXPECT_EQ(frame->Raw, Expected(c.Link, "AB", "x", '?'));
        EXPECT_TRUE(frame->CrcOk);
        host->Answer("AK");
        EXPECT_EQ(Wait(), kFrameGood);
        thread->CloseLink(1);
    }
}

// The plain fixture sets no link-header hook, so nothing may stand before STX.
TEST_F(WireFixture, SendsNoLinkHeaderWhenTheTerminalHasNone)
{
    Open(Framing::V3);
    Send("AB", "x");
    auto frame = host->Read();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Before, "");
    host->Answer("AK");
    EXPECT_EQ(Wait(), kFrameGood);
}

// Retries count only resends after NK or silence; BS waits do not use them. With 2 retries, "BS"
// four times still ends in AK with Retries 0, while three silent sends exhaust the retries with
// Retries 2.
TEST_F(WireFixture, ResendsOnNKAndSilenceAndWaitsOutBusyWithoutUsingRetries)
{
    struct Case {
        const char* Name;
        std::vector<const char*> Answers; // "" stays silent
        int32_t Result;
        uint32_t Acked, Naks, Busies, Retries;
    } cases[] = {
        { "NK then AK", { "NK", "AK" }, kFrameGood, 1, 1, 0, 1 },
        { "busy twice then AK", { "BS", "BS", "AK" }, kFrameGood, 1, 0, 2, 0 },
        { "busy more often than there are retries", { "BS", "BS", "BS", "BS", "AK" }, kFrameGood, 1, 0, 4,
            0 },
        { "rejected at once", { "RJ" }, kFrameRejected, 0, 0, 0, 0 },
        { "silent: three sends with 2 retries", { "", "", "" }, kFrameRetriesExhausted, 0, 0, 0, 2 },
        { "NK every time", { "NK", "NK", "NK" }, kFrameRetriesExhausted, 0, 3, 0, 2 },
        { "silence then AK", { "", "AK" }, kFrameGood, 1, 0, 0, 1 },
    };
    // The link stays open over all cases of one framing, so the sequence character carries from
    // case to case.
    for (Framing framing : { Framing::V1, Framing::V3 }) {
        Open(framing);
        char sequence = '?';
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            Send("AB", "x");
            for (size_t i = 0; i < c.Answers.size(); ++i) {
                // Silence and busy waits need the clock moved until the next
                // send comes.
                const bool pump = i > 0
                    && (std::string_view(c.Answers[i - 1]).empty()
                        || std::string_view(c.Answers[i - 1]) == "BS");
                auto frame = host->Read(false, pump ? 100 : 0);
                ASSERT_TRUE(frame) << "send " << i;
                // Every send within a case, resends included, must carry the same sequence
                // character.
                EXPECT_EQ(frame->Sequence, sequence) << "a resend keeps its sequence character";
                // An empty answer string stands for silence: the host reads the frame and says
                // nothing.
                if (*c.Answers[i] != 0)
                    host->Answer(c.Answers[i]);
            }
            // After a last silence there is no frame to read; each Read moves the clock until the
            // thread gives up and signals completion.
            if (std::string_view(c.Answers.back()).empty()) {
                // The last silence: move the clock until the thread gives up.
                while (!completion.Event.IsSet())
                    (void)host->Read(false, 100, 20);
            }
            EXPECT_EQ(Wait(), c.Result);
            TCommExchangeResults& r = thread->GetExchangeResults();
            EXPECT_EQ(r.Counters[0], c.Acked);
            EXPECT_EQ(r.Counters[1], c.Naks);
            EXPECT_EQ(r.Counters[2], c.Busies);
            EXPECT_EQ(r.Counters[3], c.Retries);
            // Quiet(20) holds only if no further send arrives after the exchange ended.
            EXPECT_TRUE(host->Quiet(20)) << "no further send";
            // The sequence advances once per case whatever the result: '?' goes to '0', '9' wraps
            // to '0', so the seven cases use '?', '0', '1', '2', '3', '4', '5'.
            sequence = sequence == '?' || sequence == '9' ? '0' : static_cast<char>(sequence + 1);
        }
        thread->CloseLink(1);
    }
}

// A receive for "XY" ignores an "FD" frame without answering it, acknowledges the "XY" frame and
// keeps its data as Received.
TEST_F(WireFixture, ReceivesTheExpectedFrameAndDropsOthersUnanswered)
{
    Open(Framing::V3);
    thread->GetFrame().SetCommand("XY");
    thread->PostCommand(TCommThread::kCmdReceive);
    host->SendData("FD", "somefile");
    EXPECT_TRUE(host->Quiet()) << "an unexpected frame gets no answer";
    host->SendData("XY", "a|b|c");
    auto answer = host->Read(true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
    EXPECT_EQ(thread->GetExchangeResults().Received, "a|b|c");
    EXPECT_EQ(thread->GetLinkStatus().State, 0) << "back to idle once done";
}

// In server mode a frame that fails its check gets NK; a good TR request gets AK and then a TR
// data frame; the same frame sent again is acknowledged but not handled a second time.
TEST_F(WireFixture, AnswersADamagedFrameWithNKAndARepeatWithAKOnly)
{
    Open(Framing::V3);
    thread->PostCommand(TCommThread::kCmdServerMode);
    std::string damaged = ClassicHost::Encode(Framing::V3, host->GetAddresses(), "TR", "", '4');
    // Changing the last byte of the encoded frame makes it fail the terminal's check.
    damaged[damaged.size() - 1] ^= 1;
    host->SendRaw(damaged);
    auto nak = host->Read(true);
    ASSERT_TRUE(nak);
    EXPECT_EQ(nak->Command, "NK");

    // The same encoding with sequence '4' is kept, so sending it twice makes the second a repeat.
    const std::string clockRequest = ClassicHost::Encode(Framing::V3, host->GetAddresses(), "TR", "", '4');
    host->SendRaw(clockRequest);
    auto ack = host->Read(true);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Command, "AK");
    auto clock = host->Read();
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->Command, "TR");
    // The TR data frame the terminal sends back carries 16 characters.
    EXPECT_EQ(clock->Data.size(), 16u);
    host->Answer("AK");

    host->SendRaw(clockRequest); // the same frame again: a repeat
    auto again = host->Read(true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Command, "AK");
    EXPECT_TRUE(host->Quiet()) << "a repeat is not dispatched again";

    host->SendData("QX", "");
    auto quit = host->Read(true);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
}

// In server mode each request gets AK or "RJ Invalid request". SR 4, SR 6 and SR 3 with a file
// name are followed by an ST data frame. TT accepts 2028-02-29, a leap day, but refuses
// 2027-02-29, a non-digit and a short value. An unknown ZZ is acknowledged.
TEST_F(WireFixture, ServesStatusAndClockRequestsUntilQX)
{
    Open(Framing::V3);
    thread->PostCommand(TCommThread::kCmdServerMode);
    struct Case {
        const char* Command;
        const char* Data;
        const char* Answer;
        const char* AnswerData;
        bool Then; // a data frame follows
    } cases[] = {
        { "SR", "2", "RJ", "Invalid request", false },
        { "SR", "x", "RJ", "Invalid request", false },
        { "SR", "3", "RJ", "Invalid request", false },
        { "SR", "4", "AK", "", true },
        { "SR", "6", "AK", "", true },
        { "SR", "3|\\nothere.txt", "AK", "", true },
        { "TT", "20280229235959", "AK", "", false },
        { "TT", "2028022923595x", "RJ", "Invalid request", false },
        { "TT", "20270229235959", "RJ", "Invalid request", false },
        { "TT", "123", "RJ", "Invalid request", false },
        { "ZZ", "anything", "AK", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Data);
        host->SendData(c.Command, c.Data);
        auto answer = host->Read(true);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Command, c.Answer);
        EXPECT_EQ(answer->Data, c.AnswerData);
        if (c.Then) {
            auto status = host->Read();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->Command, "ST");
            const std::string& data = status->Data;
            // The ST for SR 4 starts "4|" with 17 separators, the one for SR 6 has 16, and for a
            // file that does not exist the SR 3 reply shows zeroed size, count and time fields
            // after its name.
            if (c.Data[0] == '4') {
                EXPECT_EQ(std::count(data.begin(), data.end(), '|'), 17);
                EXPECT_EQ(data.substr(0, 2), "4|");
            } else if (c.Data[0] == '6') {
                EXPECT_EQ(std::count(data.begin(), data.end(), '|'), 16);
            } else {
                EXPECT_EQ(data.substr(0, 2), "3|");
                EXPECT_NE(data.find("nothere.txt|000000|00000|00000000000000"), std::string::npos) << data;
            }
            host->Answer("AK");
        }
        EXPECT_TRUE(host->Quiet(20));
    }
    // The clock the host set reads back.
    host->SendData("TR", "");
    ASSERT_TRUE(host->Read(true));
    auto clock = host->Read();
    ASSERT_TRUE(clock);
    // TR reads back the clock TT set: the first 12 characters give the minute and character 14 is
    // '|'; characters 12 and 13, the seconds, are not compared.
    EXPECT_EQ(clock->Data.substr(0, 12), "202802292359") << clock->Data;
    EXPECT_EQ(clock->Data.substr(14, 1), "|");
    host->Answer("AK");

    host->SendData("QX", "");
    ASSERT_TRUE(host->Read(true));
    EXPECT_EQ(Wait(), kFrameGood);
}

// A check on a 1.x link sends SR "1", which the host acknowledges; the host's ST reply then gets
// AK and the check ends as good.
TEST_F(WireFixture, ChecksTheLinkWithSRAndExpectsST)
{
    Open(Framing::V1);
    thread->PostCommand(TCommThread::kCmdCheck);
    auto request = host->Read();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Command, "SR");
    EXPECT_EQ(request->Data, "1");
    host->Answer("AK");
    host->SendData("ST", "1|host");
    auto answer = host->Read(true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
}

// During a receive, a 5000-byte frame is refused with RJ and a frame with a bad escape gets NK;
// the receive goes on and takes the next good "XY".
TEST_F(WireFixture, RefusesAnOverlongFrameAndNAKsABadEscapeAndGoesOnReceiving)
{
    Open(Framing::V3);
    thread->GetFrame().SetCommand("XY");
    thread->PostCommand(TCommThread::kCmdReceive);
    host->SendData("XY", std::string(5000, 'x'));
    auto refused = host->Read(true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Command, "RJ");
    std::string badEscape = ClassicHost::Encode(Framing::V3, host->GetAddresses(), "XY", "ab", '7');
    // The two bytes after the first '|' become 0x1F and NUL, an escape the terminal refuses.
    badEscape[badEscape.find('|') + 1] = '\x1F';
    badEscape[badEscape.find('|') + 2] = '\0';
    const size_t etx = badEscape.find('\x03');
    // The CRC over the bytes from after the first one up to ETX is recomputed into the four bytes
    // after ETX, so only the escape is at fault and the answer must be NK rather than a checksum
    // failure.
    badEscape.replace(etx + 1, 4, ClassicHost::CrcField(std::string_view(badEscape).substr(1, etx - 1)));
    host->SendRaw(badEscape);
    auto nak = host->Read(true);
    ASSERT_TRUE(nak);
    EXPECT_EQ(nak->Command, "NK");
    host->SendData("XY", "ok");
    ASSERT_TRUE(host->Read(true));
    EXPECT_EQ(Wait(), kFrameGood);
    EXPECT_EQ(thread->GetExchangeResults().Received, "ok");
}

// An abort ends a waiting receive once the clock moves by input slices; a dropped host ends the
// next receive as a lost link and leaves the device closed.
TEST_F(WireFixture, EndsAReceiveOnAbortAndOnALostLink)
{
    Open(Framing::V3);
    thread->GetFrame().SetCommand("XY");
    thread->PostCommand(TCommThread::kCmdReceive);
    while (!thread->IsBusy())
        std::this_thread::yield();
    thread->RequestAbort();
    while (!completion.Event.IsSet())
        Platform::AdvanceClock(TCommThread::kInputSliceMs);
    EXPECT_EQ(Wait(), kFrameAborted);

    thread->PostCommand(TCommThread::kCmdReceive);
    host->Drop();
    EXPECT_EQ(Wait(), kFrameLinkLost);
    EXPECT_FALSE(thread->GetLinkDevice()->IsOpen());
    // The interpreter is woken right after the reply record is set.
    for (int i = 0; i < 1000000 && wakes.load() < 2; ++i)
        std::this_thread::yield();
    EXPECT_EQ(wakes.load(), 2);
}

// Connect fails with -1 both for a link name not in the lists and for a known link whose port
// refuses the connection.
TEST_F(WireFixture, OpensOnlyKnownLinksAndFailsOnARefusedConnection)
{
    EXPECT_EQ(thread->Connect(L"nobody", L""), -1);
    uint16_t port = 0;
    {
        // The host only takes a free port and closes on leaving the block, so nothing listens on
        // that port when Connect runs.
        ClassicHost::StreamHost gone(Framing::V3);
        port = gone.GetPort();
    }
    TProtocolEntry protocol;
    protocol.Name = L"P";
    protocol.Kind = TProtocolEntry::kNetTCP;
    protocol.Version = 31;
    thread->GetLists().Protocols.AddOrUpdate(protocol);
    TLinkEntry link;
    link.Name = L"L";
    link.Protocol = L"P";
    link.Address = L"127.0.0.1:" + std::to_wstring(port);
    thread->GetLists().Links.AddOrUpdate(link);
    EXPECT_EQ(thread->Connect(L"L", L""), -1);
    EXPECT_FALSE(thread->GetLinkDevice()->IsActive());
}

using CommLists = VekTest::TemporaryTerminalRoot;

// A new thread's lists hold one link, one protocol and one connection named Default, and two
// devices including SCANSVC; AddOrUpdate with an existing name changes that entry in place,
// keeping its address and the count.
TEST_F(CommLists, StartWithTheirDefaultsAndUpdateInPlace)
{
    TPathAliases aliases;
    TLogicalFiles files { aliases };
    TCommCompletion completion;
    TCommThread thread(files, completion, {});
    TCommLists& lists = thread.GetLists();
    EXPECT_EQ(lists.Links.GetCount(), 1u);
    EXPECT_EQ(lists.Protocols.GetCount(), 1u);
    EXPECT_EQ(lists.Connections.GetCount(), 1u);
    EXPECT_EQ(lists.Devices.GetCount(), 2u);
    ASSERT_NE(lists.Devices.Find(L"SCANSVC"), nullptr);
    EXPECT_EQ(lists.Devices.Find(L"SCANSVC")->Type, uint32_t { kDeviceScanService });
    const TProtocolEntry* before = lists.Protocols.Find(L"Default");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Version, 31u);
    TProtocolEntry changed;
    changed.Name = L"Default";
    changed.Version = 10;
    lists.Protocols.AddOrUpdate(changed);
    EXPECT_EQ(lists.Protocols.GetCount(), 1u);
    EXPECT_EQ(lists.Protocols.Find(L"Default"), before) << "updated in place";
    EXPECT_EQ(before->Version, 10u);
    EXPECT_EQ(lists.Links.Find(L"Default")->HostAddress, 99u);
    // The thread is started and then told to quit so that it ends before it is destroyed.
    thread.Start();
    thread.PostQuit();
}

} // namespace

namespace {

// Over "NetUDP" the host's requests reach the terminal's peer socket (the
// working port: the configured port plus the sub-network) and the answers go
// back to the sender. Data frames of the terminal would go to the configured
// host, which on one machine is the terminal's own port, so the host here
// only asks for what is answered directly.
TEST_F(WireFixture, ServesAHostOverUdpAndAnswersTheSender)
{
    // Binding to port 0 finds a free UDP port; it is released so the terminal's working port can
    // use it.
    auto probe = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
    ASSERT_TRUE(probe->Bind("", 0));
    const uint16_t working = probe->GetLocalPort();
    probe.reset();
    TProtocolEntry protocol;
    protocol.Name = L"U";
    protocol.Kind = TProtocolEntry::kNetUDP;
    protocol.Version = 31;
    thread->GetLists().Protocols.AddOrUpdate(protocol);
    TLinkEntry link;
    link.Name = L"LU";
    link.HostAddress = 0x63;
    link.Protocol = L"U";
    // The working port is the configured port plus the sub-network, so the link's port is the free
    // port less kSubNet, and the terminal then binds the free port.
    link.Address = L"127.0.0.1:" + std::to_wstring(working - kSubNet);
    thread->GetLists().Links.AddOrUpdate(link);
    ASSERT_EQ(thread->Connect(L"LU", L""), 0);
    // The host's socket is not at the link's configured address, so the peer address check is
    // turned off for its requests to be served.
    thread->GetProtocol()->SetPeerAddressCheck(false);
    thread->PostCommand(TCommThread::kCmdServerMode);

    auto host = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
    ASSERT_TRUE(host->Bind("127.0.0.1", 0));
    ClassicHost::Addresses addresses;
    // Each exchange sends one V3 frame to the working port and waits without end for one datagram,
    // decoding it or giving an empty Frame if the receive failed.
    auto exchange = [&](std::string_view command, std::string_view data, char sequence) {
        const std::string frame = ClassicHost::Encode(Framing::V3, addresses, command, data, sequence);
        EXPECT_TRUE(host->SendTo(frame.data(), frame.size(), "127.0.0.1", working));
        char answer[256];
        auto got = host->ReceiveFrom(answer, sizeof answer, nullptr, nullptr, Platform::kSocketWaitForever);
        EXPECT_TRUE(got);
        return got ? ClassicHost::Decode(Framing::V3, std::string_view(answer, *got), true)
                   : ClassicHost::Frame {};
    };
    // Only requests answered by AK alone are used, with sequences '?', '0' and '1'; QX then ends
    // server mode as good.
    EXPECT_EQ(exchange("TT", "20300101000000", '?').Command, "AK");
    EXPECT_EQ(exchange("ZZ", "x", '0').Command, "AK");
    EXPECT_EQ(exchange("QX", "", '1').Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
    // The link device opened for a kNetUDP protocol reports the type name "NetUDP".
    EXPECT_EQ(thread->GetLinkDevice()->GetTypeName(), L"NetUDP");
}

} // namespace
