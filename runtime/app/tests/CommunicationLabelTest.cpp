// The main window's communication label in the runtime program: a script
// serves a host of the test's own over TCP loopback; while the terminal's
// answer waits for the host's acknowledgement the label shows the transfer,
// and it is hidden again once the terminal waits for the host's next frame.
#include "VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

namespace {

using ClassicHost::Framing;

class CommunicationLabel : public VekTest::VekProgramFixture {};

TEST_F(CommunicationLabel, ShowsTheTransferWhileTheHostHasNotAnsweredAndHidesAfter)
{
    ClassicHost::StreamHost host(Framing::V3);
    const std::string label = "window class=\"Static\" id=65535 rect=175,330,240,360 ";
    // A record first (the host learns the terminal's address from it), then
    // server mode with the indicator in words, until the host's "QX".
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\nPCP|S|P|VekNetTCP;31|\r\nPCH|S|L|1;99|P|Default|127.0.0.1:" +
                       std::to_string(host.GetPort()) + "|\r\nCNO|L|AB|hello\r\nCNS|L|1\r\nTWT|30000\r\n");
    VekTest::VekProcess& vek = StartVek();
    // Made with the window, hidden and empty.
    const std::string first = WaitForDump(label);
    EXPECT_NE(first.find(label + "hidden enabled text=\"\""), std::string::npos) << first;
    ASSERT_TRUE(host.Accept());
    auto record = host.Read();
    ASSERT_TRUE(record);
    host.GetAddresses().SubNet = static_cast<unsigned>(std::stoul(record->Raw.substr(5, 2), nullptr, 16));
    host.GetAddresses().Terminal = static_cast<unsigned>(std::stoul(record->Raw.substr(7, 2), nullptr, 16));
    host.Answer("AK");

    host.SendData("SR", "1");
    auto taken = host.Read(true);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->Command, "AK");
    auto status = host.Read();
    ASSERT_TRUE(status);
    ASSERT_EQ(status->Command, "ST");
    // The terminal waits for the acknowledgement of its status answer.
    std::string dump = WaitForDump("Sending...");
    EXPECT_NE(dump.find(label + "visible enabled text=\"Sending...\""), std::string::npos) << dump;

    host.Answer("AK");
    dump = WaitForDump(label + "hidden");
    EXPECT_NE(dump.find(label + "hidden enabled text=\"\""), std::string::npos) << dump;

    host.SendData("QX", "");
    auto ended = host.Read(true);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Command, "AK");
    EXPECT_NE(WaitForDump("wait-timer=30000").find("wait-timer=30000"), std::string::npos);
    EXPECT_EQ(Control("advance 30000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

} // namespace
