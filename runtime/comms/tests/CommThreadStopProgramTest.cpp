// The runtime stopped while its script serves a host: `vek` started headless
// on a terminal root of its own runs "CNS" against a host of the test's own
// on TCP loopback that has spoken once and then stays silent; STOP (or PAUSE
// and then STOP) on the controller port ends the runtime at once, with the
// communication thread still waiting for the host's next frame.
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using ClassicHost::Framing;

class CommThreadStopProgram : public VekTest::VekProgramFixture {
protected:
    // One command on one connection to the controller port, once the
    // controller listens (it starts beside the script); its reply.
    std::string Command(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        auto socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        while (!socket->Connect("127.0.0.1", m_controllerPort, 30000).Ok()) {
            if (std::chrono::steady_clock::now() > deadline || !m_vek->IsRunning())
                return "(no connection)";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        }
        EXPECT_TRUE(socket->SendAll(text.data(), text.size()).Ok());
        std::string reply;
        char buffer[64];
        for (;;) {
            auto received = socket->Receive(buffer, sizeof buffer, 30000);
            if (!received.Ok() || received.Value() == 0)
                break;
            reply.append(buffer, received.Value());
        }
        return reply;
    }
};

TEST_F(CommThreadStopProgram, StopEndsTheRuntimeWhileTheScriptServesASilentHost)
{
    struct Case {
        const char* Name;
        bool PauseFirst;
    };
    for (const Case& c : { Case { "stop", false }, Case { "pause, then stop", true } }) {
        SCOPED_TRACE(c.Name);
        ClassicHost::StreamHost host(Framing::V3);
        // A fresh runtime is terminal 0 on sub-network 0.
        host.GetAddresses().Terminal = 0;
        host.GetAddresses().SubNet = 0;
        WriteSystemProgram("PGS|S|VEK_AGENT|N\r\nPCP|S|P|VekNetTCP;31|\r\n"
                           "PCH|S|L|1;99|P|Default|127.0.0.1:"
            + std::to_string(host.GetPort()) + "|\r\nCNS|L\r\nFWR|LG|F|served\r\n");
        VekTest::VekProcess& vek = StartVek();
        ASSERT_TRUE(host.Accept());
        // One frame answered: the script serves. Then the host says nothing.
        host.SendData("XY", "hello");
        auto answer = host.Read(true);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Command, "AK");

        if (c.PauseFirst) {
            EXPECT_EQ(Command("PAUSE"), "OK");
            const std::string paused = WaitForDump("Upgrading... Please wait");
            ASSERT_NE(paused.find("Upgrading... Please wait"), std::string::npos) << paused;
        }
        const auto stopped = std::chrono::steady_clock::now();
        EXPECT_EQ(Command("STOP"), "OK");
        if (c.PauseFirst)
            (void)Control("advance 50"); // the box looks at its closing events every 50 ms
        EXPECT_EQ(vek.WaitForExit(), kExitEnded);
        const auto took = std::chrono::steady_clock::now() - stopped;
        EXPECT_LT(took, std::chrono::seconds(2))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_FALSE(Exists("Program Files/VEK/Projects/Default/LG.dat")) << "the script did not go on";
    }
}

} // namespace
