// The input table's hot keys end a classic exchange with a host that never
// answers: the exchange gives up at once with result 10 and the script
// goes on at the table's label, long before the protocol's time-out.
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using ClassicHost::Framing;

class HotKeyAbort : public VekTest::VekProgramFixture {
protected:
    // The script: a time-out of 2 s on the input table, then one frame to a
    // host that keeps silent, with a protocol time-out of 60 s and no retry.
    void WriteExchange(uint16_t port)
    {
        WriteSystemProgram(std::string("PGS|S|VEK_AGENT|N\r\n"
                                       "PCP|S|P|VekNetTCP;31|512;0;60000\r\n")
            + "PCH|S|L|1;99|P|Default|127.0.0.1:" + std::to_string(port) + "|\r\n"
            + "PIN|2000|ENDED\r\n"
              "CNO|L|AB|silent\r\n"
              "FWR|LG|F|answered &99\r\n"
              "BQX\r\n"
              "BLB|ENDED\r\n"
              "FWR|LG|F|ended &99\r\n"
              "TWT|60000\r\n");
    }
};

TEST_F(HotKeyAbort, TheInputTimeOutEndsAnExchangeWithASilentHost)
{
    ClassicHost::StreamHost host(Framing::V3);
    WriteExchange(host.GetPort());
    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept());
        auto frame = host.Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Data, "silent"); // and never an answer
    });
    VekTest::VekProcess& vek = StartVek();
    hostPart.join(); // the frame went: the exchange runs, and waits for the answer
    // The input table's time-out is its hot key: 2 s on, it ends the exchange.
    EXPECT_EQ(Control("advance 2000"), "OK\n");
    // The communication thread looks at the abort between two waits for the
    // host's answer, each at most 50 ms of the runtime's clock: on the
    // manual clock such a wait ends only when the clock moves, so it moves
    // on in those steps (a few, far below the protocol's time-out) until
    // the script has gone on at the label.
    std::string dump;
    for (int step = 0; step < 100; ++step) {
        dump = Control("dump");
        if (dump.find("wait-timer=60000") != std::string::npos)
            break;
        EXPECT_EQ(Control("advance 50"), "OK\n");
    }
    EXPECT_NE(dump.find("wait-timer=60000"), std::string::npos) << dump;
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "ended 00001\r\n");
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

} // namespace
