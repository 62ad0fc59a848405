// The classic communication road in the runtime program itself: `vek`
// started headless on a terminal root of its own switches to the classic
// instructions, defines a link with PCP and PCH, and exchanges frames with a
// host of the test's own over TCP loopback: records sent and acknowledged
// (and refused), a frame received into variables, the link check, the clock
// set and read by the host, status answers, and server mode until "QX". The
// script writes what it saw into a data file, read back after it exits.
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using ClassicHost::Framing;

class CommProgram : public VekTest::VekProgramFixture {
protected:
    // The script's head: the classic road and link "L" to the host.
    std::string Head(const ClassicHost::StreamHost& host, const char* type) const
    {
        return std::string("PGS|S|VEK_AGENT|N\r\n") + "PCP|S|P|" + type + "|\r\n"
            + "PCH|S|L|1;99|P|Default|127.0.0.1:" + std::to_string(host.GetPort()) + "|\r\n";
    }
};

// The terminal's identifiers as its first frame shows them (3.x: sub-network
// and address at positions 5-8 of the frame).
void LearnTerminal(ClassicHost::StreamHost& host, const ClassicHost::Frame& frame)
{
    host.GetAddresses().SubNet = static_cast<unsigned>(std::stoul(frame.Raw.substr(5, 2), nullptr, 16));
    host.GetAddresses().Terminal = static_cast<unsigned>(std::stoul(frame.Raw.substr(7, 2), nullptr, 16));
}

TEST_F(CommProgram, AScriptSendsReceivesChecksAndServesAHostOverTcp)
{
    ClassicHost::StreamHost host(Framing::V3);
    WriteSystemProgram(Head(host, "VekNetTCP;31")
        + "CNO|L|AB|hello|world\r\n"
          "FWR|LG|F|out &99 &97 &95\r\n"
          "CNO|L|AB|again\r\n"
          "FWR|LG|F|refused &99 &97 &95\r\n"
          "CNI|L|XY|A0|A1\r\n"
          "FWR|LG|F|in &99 &A0 &A1\r\n"
          "CNK|L|+1|+2\r\n"
          "FWR|LG|F|checked &99\r\n"
          "CNS|L\r\n"
          "FWR|LG|F|served\r\n");
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        auto first = host.Read();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Command, "AB");
        EXPECT_EQ(first->Data, "hello|world");
        LearnTerminal(host, *first);
        host.Answer("AK", "got it");
        auto second = host.Read();
        ASSERT_TRUE(second);
        host.Answer("RJ", "not now");

        host.SendData("FD", "ignored"); // not what the script waits for: no answer
        host.SendData("XY", "first|second|third");
        auto ack = host.Read(true);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Command, "AK");

        auto check = host.Read();
        ASSERT_TRUE(check);
        EXPECT_EQ(check->Command, "SR");
        host.Answer("AK");
        host.SendData("ST", "1|host");
        ASSERT_TRUE(host.Read(true));

        // Server mode: the clock, status answers, then the end.
        host.SendData("TT", "20310615081530");
        EXPECT_EQ(host.Read(true)->Command, "AK");
        host.SendData("TR", "");
        EXPECT_EQ(host.Read(true)->Command, "AK");
        auto clock = host.Read();
        ASSERT_TRUE(clock);
        EXPECT_EQ(clock->Data.substr(0, 12), "203106150815");
        host.Answer("AK");
        for (const char* kind : { "1", "4", "6", "3|\\nothere.dat" }) {
            host.SendData("SR", kind);
            EXPECT_EQ(host.Read(true)->Command, "AK") << kind;
            auto status = host.Read();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->Command, "ST");
            EXPECT_EQ(status->Data.substr(0, 1), std::string(kind, 1));
            host.Answer("AK");
        }
        host.SendData("SR", "2");
        auto refused = host.Read(true);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Command, "RJ");
        EXPECT_EQ(refused->Data, "Invalid request");
        host.SendData("QX", "");
        EXPECT_EQ(host.Read(true)->Command, "AK");
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "out 0 AK got it\r\n"
        "refused 00001 RJ not now\r\n"
        "in 0 first second|third\r\n"
        "checked 0\r\n"
        "served\r\n");
}

// A host that answers "NK" or "BS" before it acknowledges, and one that
// stays silent: the statistics (acknowledged, "NK", "BS", retries) and the
// return code the script sees, with one retry and a short time-out.
TEST_F(CommProgram, AScriptSeesNegativeBusyAndSilentHostsInItsResults)
{
    ClassicHost::StreamHost host(Framing::V3);
    WriteSystemProgram(std::string("PGS|S|VEK_AGENT|N\r\nPCP|S|P|VekNetTCP;31|512;1;300\r\n")
        + "PCH|S|L|1;99|P|Default|127.0.0.1:" + std::to_string(host.GetPort()) + "|\r\n"
        + "CNO|L|AB|negative\r\nFWR|LG|F|&99 &96\r\n"
          "CNO|L|AB|busy\r\nFWR|LG|F|&99 &96\r\n"
          "CNO|L|AB|silent\r\nFWR|LG|F|&99 &96\r\n");
    // vek runs on the manual clock: a resend after a busy answer or a silence
    // comes once the clock has moved on.
    auto readMovingTheClock = [this, &host] {
        std::optional<ClassicHost::Frame> frame;
        for (int i = 0; i < 200 && !frame; ++i) {
            frame = host.Read(false, 0, 20);
            if (!frame) {
                EXPECT_EQ(Control("advance 100"), "OK\n");
            }
        }
        return frame;
    };
    std::thread hostPart([&host, &readMovingTheClock, this] {
        ASSERT_TRUE(host.Accept());
        const char* previous = "";
        for (const char* answer : { "NK", "AK", "BS", "AK" }) {
            auto frame = std::string_view(previous) == "BS" ? readMovingTheClock() : host.Read();
            previous = answer;
            ASSERT_TRUE(frame) << "before " << answer;
            if (answer[0] == 'N')
                LearnTerminal(host, *frame);
            host.Answer(answer);
        }
        // Silence: the record comes twice (one retry), then the terminal
        // gives up once the time-out has passed again.
        for (int i = 0; i < 2; ++i) {
            auto frame = i == 0 ? host.Read() : readMovingTheClock();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Data, "silent");
        }
        // The clock moves on until the runtime has given up and ended: once it
        // has, the controller has no runtime left to answer.
        for (int i = 0; i < 10; ++i) {
            if (Control("advance 100") != "OK\n")
                break;
        }
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    // Each line: 99, then the duration and the counters; the duration varies.
    std::vector<std::string> lines;
    const std::string log = ReadFile("Program Files/VEK/Projects/Default/LG.dat");
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find("\r\n", at);
        const std::string line = log.substr(at, end - at);
        const size_t first = line.find(';');
        lines.push_back(line.substr(0, line.find(' ')) + " " + (first == std::string::npos ? "" : line.substr(first + 1)));
        at = end == std::string::npos ? log.size() : end + 2;
    }
    EXPECT_EQ(lines, (std::vector<std::string> { "0 1;1;0,1", "0 1;0;1,0", "00001 0;0;0,1" }));
}

TEST_F(CommProgram, TheRadioFramingCarriesTheExchangeOverVekNetTCP)
{
    ClassicHost::StreamHost host(Framing::Radio);
    WriteSystemProgram(Head(host, "VekNetTCP") + "CNO|L|AB|over the air\r\nFWR|LG|F|radio &99 &97\r\n");
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        // A radio host opens with the clock.
        host.SendData("TT", "20320101000000");
        auto ack = host.Read(true);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Raw, "AK\r\n");
        auto frame = host.Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Raw, "AB|over the air\r\n");
        host.Answer("AK");
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "radio 0 AK\r\n");
}

TEST_F(CommProgram, AHostReplacesCopiesFetchesAndDeletesFilesWhileTheScriptServes)
{
    ClassicHost::StreamHost host(Framing::V3);
    WriteSystemProgram(Head(host, "VekNetTCP;31")
        + "FWR|RC|F|before\r\n"
          "FRD|RC|F|B0\r\n"
          "CNS|L\r\n"
          "FRD|RC|F|B1\r\n"
          "FWR|LG|F|&B0 &B1\r\n");
    // The host speaks first: it addresses the terminal by the identifiers a
    // fresh runtime has (terminal 0 on sub-network 0); frames for another
    // terminal are dropped unanswered.
    host.GetAddresses().Terminal = 0;
    host.GetAddresses().SubNet = 0;
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        auto ask = [&host](std::string_view command, std::string_view data) {
            host.SendData(command, data);
            auto answer = host.Read(true);
            return answer ? answer->Command + " " + answer->Data : std::string("(silence)");
        };
        // The script's data file is replaced whole; its next read starts
        // over on the new content.
        EXPECT_EQ(ask("TF", "#F|0|RC|aft"), "AK ");
        EXPECT_EQ(ask("TF", "#0|er\r\n"), "AK ");
        EXPECT_EQ(ask("TF", "#L|7|RC|"), "AK ");
        EXPECT_EQ(ask("FC", "RC|COPY"), "AK File Copied");
        EXPECT_EQ(ask("FR", "COPY|host.txt"), "AK ");
        auto file = host.Read();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Command, "TF");
        EXPECT_EQ(file->Data, "#S|7|host.txt|after\r\n");
        host.Answer("AK");
        EXPECT_EQ(ask("FD", "COPY"), "AK File Deleted");
        EXPECT_EQ(ask("FD", "COPY"), "RJ File Not Found");
        EXPECT_EQ(ask("QX", ""), "AK ");
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "before after\r\n");
    EXPECT_FALSE(Exists("Program Files/VEK/Projects/Default/COPY.dat"));
    EXPECT_FALSE(Exists("Program Files/VEK/Projects/Default/VEKNET.TMP"));
}

TEST_F(CommProgram, AScriptSendsAFileAndFetchesOneFromTheHost)
{
    ClassicHost::StreamHost host(Framing::V3);
    WriteFile("Program Files/VEK/Projects/Default/OUT.dat", "line one\r\n");
    WriteFile("Program Files/VEK/Projects/Default/IN.dat", "stale\r\n");
    WriteSystemProgram(Head(host, "VekNetTCP;31")
        + "CNO|L|TF|OUT|host.txt\r\n"
          "FWR|LG|F|sent &99 &97\r\n"
          "CNO|L|FR|remote.txt|IN\r\n"
          "FWR|LG|F|fetched &99\r\n"
          "FRD|IN|F|B0\r\n"
          "FWR|LG|F|&B0\r\n");
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        auto file = host.Read();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Command, "TF");
        EXPECT_EQ(file->Data, "#S|10|host.txt|line one\r\n");
        LearnTerminal(host, *file);
        host.Answer("AK");
        auto request = host.Read();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->Command, "FR");
        EXPECT_EQ(request->Data, "remote.txt|IN");
        host.Answer("AK");
        host.SendData("TF", "#F|0|IN|fre");
        EXPECT_EQ(host.Read(true)->Command, "AK");
        host.SendData("TF", "#0|sh\r\n");
        EXPECT_EQ(host.Read(true)->Command, "AK");
        host.SendData("TF", "#L|7|IN|");
        EXPECT_EQ(host.Read(true)->Command, "AK");
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "sent 0 AK\r\nfetched 0\r\nfresh\r\n");
}

// The script's own device: PCD makes a socket device to a peer of the
// test's, and the device instructions write, read a framed message and print
// a file to it.
TEST_F(CommProgram, TheDeviceInstructionsDriveASocketDevice)
{
    auto listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    ASSERT_TRUE(listener->Bind("127.0.0.1", 0).Ok());
    ASSERT_TRUE(listener->Listen(1).Ok());
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "PCD|S|P|SOCKET|TCP;0;127.0.0.1:"
        + std::to_string(listener->GetLocalPort())
        + "\r\n"
          "CDC|P\r\n"
          "CDO|P|label|&99\r\n"
          "CDI|P|A0|<|>|100|0\r\n"
          "FWR|PR|F|ticket &A0\r\n"
          "CDP|P|PR|Y|Y|N|Y\r\n"
          "CDD|P\r\n"
          "CDO|P|closed\r\n"
          "FWR|LG|F|&99\r\n");
    std::thread peerPart([&listener] {
        auto accepted = listener->Accept();
        ASSERT_TRUE(accepted);
        Platform::Socket& peer = **accepted;
        std::string text(7, '\0');
        ASSERT_TRUE(peer.ReceiveExact(text.data(), text.size(), 30000).Ok());
        EXPECT_EQ(text, "label|0");
        ASSERT_TRUE(peer.SendAll("..<42>", 6).Ok());
        text.assign(10, '\0');
        ASSERT_TRUE(peer.ReceiveExact(text.data(), text.size(), 30000).Ok());
        EXPECT_EQ(text, "ticket 42\n") << "printed without its carriage return";
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    peerPart.join();
    // Closed, the device opens again on its next write.
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "0\r\n");
}

// A socket device that listens: the script waits for a client of the
// test's own, reads its framed message between a start and an end pattern
// and answers it on the same connection.
TEST_F(CommProgram, TheDeviceInstructionsServeAClientOnAListeningSocket)
{
    uint16_t port = 0;
    {
        auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        ASSERT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
        port = probe->GetLocalPort();
    }
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "PCD|S|P|SOCKET|TCPSERVER;"
        + std::to_string(port)
        + ";127.0.0.1\r\n"
          "CDC|P\r\n"
          "FWR|LG|F|listening &99\r\n"
          "CDI|P|A0|<|>|100|0\r\n"
          "CDO|P|got &A0\r\n"
          "FWR|LG|F|answered &99\r\n"
          "CDD|P\r\n");
    VekTest::VekProcess& vek = StartVek();
    // The runtime listens once its script has opened the device.
    std::unique_ptr<Platform::Socket> client;
    const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
    while (!client && std::chrono::steady_clock::now() < deadline && vek.IsRunning()) {
        auto attempt = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        if (attempt->Connect("127.0.0.1", port, 30000).Ok())
            client = std::move(attempt);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->SendAll("noise<42>tail", 13).Ok());
    std::string reply(6, '\0');
    ASSERT_TRUE(client->ReceiveExact(reply.data(), reply.size(), 30000).Ok());
    EXPECT_EQ(reply, "got 42");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "listening 0\r\nanswered 0\r\n");
}

TEST_F(CommProgram, AProgramTheHostReplacesRunsItsNewLines)
{
    ClassicHost::StreamHost host(Framing::V3);
    WriteFile("Program Files/VEK/Projects/Default/02.vek", "VMV|A2|old\r\n");
    WriteFile("Program Files/VEK/Projects/Default/02.ptr", "index");
    // The first run leaves program 02 in the program cache.
    WriteSystemProgram(Head(host, "VekNetTCP;31")
        + "BRM|02\r\n"
          "VMV|A0|&A2\r\n"
          "CNS|L\r\n"
          "BRM|02\r\n"
          "FWR|LG|F|&A0 &A2\r\n");
    host.GetAddresses().Terminal = 0;
    host.GetAddresses().SubNet = 0;
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        host.SendData("TF", "#S|12|02.VEK|VMV|A2|new\r\n");
        EXPECT_EQ(host.Read(true)->Command, "AK");
        host.SendData("QX", "");
        EXPECT_EQ(host.Read(true)->Command, "AK");
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "old new\r\n");
    EXPECT_FALSE(Exists("Program Files/VEK/Projects/Default/02.ptr"));
}

} // namespace
