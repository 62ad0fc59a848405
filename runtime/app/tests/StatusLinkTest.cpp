// The status bar shows the link while an exchange with a host runs, and
// the date and time again once it has ended.
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using ClassicHost::Framing;

class StatusLink : public VekTest::VekProgramFixture {
};

TEST_F(StatusLink, TheStatusBarShowsTheLinkWhileAnExchangeRuns)
{
    ClassicHost::StreamHost host(Framing::V3);
    // One try with a time-out of 3 s on the runtime's clock.
    WriteSystemProgram(std::string("PGS|S|VEK_AGENT|N\r\nPCP|S|P|VekNetTCP;31|512;0;3000\r\n")
        + "PCH|S|L|1;99|P|Default|127.0.0.1:" + std::to_string(host.GetPort()) + "|\r\n"
        + "DSF|Sending|1|1||||F|1\r\n"
          "CNO|L|AB|silent\r\n"
          "FWR|LG|F|sent &99\r\n"
          "TWT|60000\r\n");
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        auto frame = host.Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Data, "silent"); // and never an answer
    });
    VekTest::VekProcess& vek = StartVek();
    // While the exchange runs the status bar shows the link.
    const std::string dump = WaitForDump("cell 2 kind=5 width=160 value=1");
    EXPECT_NE(dump.find("cell 2 kind=5 width=160 value=1"), std::string::npos) << dump;
    hostPart.join();
    // The host stays silent: once the time-out has passed the exchange ends
    // and the bar shows the date and time again.
    std::string after;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Control("advance 500"), "OK\n");
        after = Control("dump");
        if (after.find("wait-timer=60000") != std::string::npos)
            break;
    }
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    after = WaitForDump("cell 2 kind=5 width=160 shows=");
    EXPECT_NE(after.find("cell 2 kind=5 width=160 shows=\""), std::string::npos) << after;
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "sent 00001\r\n"); // the failed exchange's result
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

} // namespace
