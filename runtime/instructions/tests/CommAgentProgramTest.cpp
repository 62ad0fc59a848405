// The agent road in the runtime program itself: `vek` headless and the agent
// program `vekagent` on one terminal root, and a host of the test's own
// speaking protocol 3.1 to the agent over UDP on loopback. The script
// defines its host and protocol in the agent (PCP, PCH), connects, sends
// records (acknowledged and refused), receives a request of the host into
// variables and serves the host until "QX"; the host checks the frames byte
// for byte. The agent's test plug-in takes the host's requests and hands them
// to the runtime's receives. The script writes what it saw into a data file.
#include "app/tests/VekProcess.h"

#include "agent/tests/FreePorts.h"
#include "comms/tests/AgentHost.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The runtime's application is (3, 4) in the agent, the office host (1, 2):
// the host at the base port plus 2, the runtime's device at the base port
// plus 4.
constexpr int kHostGroup = 2;
constexpr int kAppGroup = 4;
constexpr const char* kHostAddress = "0201";
constexpr const char* kAppAddress = "0403";

class CommAgentProgram : public VekTest::VekProgramFixture {
protected:
    void SetUp() override
    {
        VekProgramFixture::SetUp();
        m_base = VekTest::FreeUdpPortBase(kAppGroup + 1);
        WriteFile("Program Files/VEK/Agent/agent.ini",
            "[Settings]\r\nBasePort=" + std::to_string(m_base)
                + "\r\n[Application]\r\nA=VekRuntime\r\n[Application.VekRuntime]\r\nDeviceID=3\r\nGroupID="
                + std::to_string(kAppGroup) + "\r\n");
        m_agentPort = VekTest::FreeLoopbackPort();
        ::setenv("VEK_AGENT_PORT", std::to_string(m_agentPort).c_str(), 1);
    }
    void TearDown() override
    {
        if (m_agent > 0) {
            ::kill(m_agent, SIGTERM);
            int status = 0;
            ::waitpid(m_agent, &status, 0);
        }
        ::unsetenv("VEK_AGENT_PORT");
        VekProgramFixture::TearDown();
    }

    // The agent on the test's root with the test plug-in, once it takes
    // calls.
    void StartAgent()
    {
        const fs::path folder = VekTest::ProgramFolder();
        const fs::path plugins = m_root / "plugins";
        fs::create_directories(plugins);
        fs::copy_file(folder / "testplugins" / "VekTestPlugin.so", plugins / "VekTestPlugin.so");
        const std::string program = (folder / "vekagent").string();
        std::vector<std::string> env { "VEK_ROOT=" + m_root.string(), "VEK_AGENT_PLUGIN_DIR=" + plugins.string() };
        for (char** item = environ; *item != nullptr; ++item) {
            const std::string entry = *item;
            if (entry.rfind("VEK_ROOT=", 0) != 0 && entry.rfind("VEK_AGENT_PLUGIN_DIR=", 0) != 0)
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& item : env)
            envp.push_back(item.data());
        envp.push_back(nullptr);
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("-start"), nullptr };
        ASSERT_EQ(::posix_spawn(&m_agent, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        // Ready once its RPC port takes a connection.
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        for (;;) {
            auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
            if (probe->Connect("127.0.0.1", m_agentPort, 1000).Ok())
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "vekagent did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    uint16_t m_base = 0;
    uint16_t m_agentPort = 0;
    pid_t m_agent = -1;
};

TEST_F(CommAgentProgram, AScriptDefinesItsHostAndExchangesFramesThroughTheAgent)
{
    StartAgent();
    AgentHost::DatagramHost host(kHostAddress, static_cast<uint16_t>(m_base + kHostGroup));
    WriteSystemProgram("PCP|S|P|VekNetUDP;31|512;3;1500;Y\r\n"
                       "PCP|G|P|A0|A1\r\n"
                       "FWR|LG|F|protocol &99 &A0 &A1\r\n"
                       "PCH|S|Office|2;1|P|Default|127.0.0.1\r\n"
                       "PCH|G|Office|A0|A1|A2|A3\r\n"
                       "FWR|LG|F|host &99 &A0 &A1 &A2 &A3\r\n"
                       "CNC|Office|+1|+2\r\n"
                       "FWR|LG|F|connected &99\r\n"
                       "CNO|Office|AB|hello|wo\x01rld\r\n"
                       "FWR|LG|F|out &99\r\n"
                       "CNO|Office|AB|again\r\n"
                       "FWR|LG|F|refused &99\r\n"
                       "CNI|Office|XY|A0|A1\r\n"
                       "FWR|LG|F|in &99 &A0 &A1\r\n"
                       "CNS|Office\r\n"
                       "FWR|LG|F|served &99\r\n"
                       "CND|Office\r\n"
                       "FWR|LG|F|ended &99\r\n"
                       // Nothing listens on this host's port: the agent's
                       // sends go unanswered and the record is not delivered.
                       "PCP|S|Q|VekNetUDP;31|512;1;200;Y\r\n"
                       "PCH|S|Nobody|3;1|Q|Default|127.0.0.1\r\n"
                       "CNO|Nobody|AB|anyone\r\n"
                       "FWR|LG|F|unheard &99\r\n");
    std::thread hostPart([&host] {
        // A new session's first request carries "?", the next "0".
        auto first = host.ReadRequest();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Raw, AgentHost::Encode(kHostAddress, kAppAddress, "AB", '?', "hello|wo\x01rld"));
        EXPECT_EQ(first->Raw.substr(15, 3), "|he");
        EXPECT_EQ(first->Raw.substr(first->Raw.find("wo"), 5), "wo\x1F!r") << "a control byte travels escaped";
        host.Answer("AK");
        auto second = host.ReadRequest();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Raw, AgentHost::Encode(kHostAddress, kAppAddress, "AB", '0', "again"));
        host.Answer("RJ");

        // The host's own requests: the agent's plug-in takes them for the
        // script's receives and answers "AK" with the request's sequence.
        host.SendRequest("XY", "first|second|third");
        auto ack = host.Read();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Raw, AgentHost::Encode(kHostAddress, kAppAddress, "AK", '?', ""));
        host.SendRequest("QX", "");
        ack = host.Read();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Command, "AK");
        EXPECT_EQ(ack->Sequence, '0');
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "protocol 0 VEKNETUDPL;31 512;3;1500;Y\r\n"
        "host 0 002;001 P Default 127.0.0.1\r\n"
        "connected 0\r\n"
        "out 0\r\n"
        "refused 1\r\n"
        "in 0 first second|third\r\n"
        "served 0\r\n"
        "ended 0\r\n"
        "unheard 1\r\n");
}

// CRZ with "Agent" resets the agent's links under a connected script, which
// connects again and sends through the agent afterwards.
TEST_F(CommAgentProgram, CRZResetsTheAgentsLinksAndTheScriptGoesOnThroughTheAgent)
{
    StartAgent();
    AgentHost::DatagramHost host(kHostAddress, static_cast<uint16_t>(m_base + kHostGroup));
    WriteSystemProgram("PCP|S|P|VekNetUDP;31|512;3;1500;Y\r\n"
                       "PCH|S|Office|2;1|P|Default|127.0.0.1\r\n"
                       "CNC|Office|+1|+2\r\n"
                       "FWR|LG|F|connected &99\r\n"
                       "CRZ|Agent\r\n"
                       "FWR|LG|F|reset &99\r\n"
                       "PCP|S|P|VekNetUDP;31|512;3;1500;Y\r\n"
                       "PCH|S|Office|2;1|P|Default|127.0.0.1\r\n"
                       "CNC|Office|+1|+2\r\n"
                       "FWR|LG|F|again &99\r\n"
                       "CNO|Office|AB|after\r\n"
                       "FWR|LG|F|out &99\r\n");
    std::thread hostPart([&host] {
        auto request = host.ReadRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->Command, "AB");
        host.Answer("AK");
    });
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    hostPart.join();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "connected 0\r\nreset 0\r\nagain 0\r\nout 0\r\n");
}

} // namespace
