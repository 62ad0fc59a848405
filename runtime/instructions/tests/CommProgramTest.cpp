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

#include <gtest/gtest.h>

#include <thread>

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
        "refused 1 RJ not now\r\n"
        "in 0 first second|third\r\n"
        "checked 0\r\n"
        "served\r\n");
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

} // namespace
