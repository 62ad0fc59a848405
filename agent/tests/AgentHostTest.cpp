// The agent program end to end: vekagent started in a terminal root of the
// test's own with its "agent.ini", an application on its RPC channel, and
// vekhost (a host of our own, tools/vekhost) talking protocol 3.1 to it over
// UDP on loopback by the port rules: the host is at the base port plus its
// group, the terminal's application at the base port plus its own.
#include "rpc/TVekAgentClient.h"

#include "agent/tests/AgentProcess.h"
#include "agent/tests/FreePorts.h"
#include "tools/vekhost/HostProgram.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VekAgent::TVekAgentClient;

namespace {

// The office host is (1, 2), the scanner application (3, 4).
constexpr int kHostGroup = 2;
constexpr int kAppGroup = 4;
// Groups 10 and up are the reconfiguring clients' (their own local ports).
constexpr int kClientGroups = 10;
constexpr int kClients = 20;

std::span<const uint8_t> Bytes(const std::string& text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

class AgentWithHost : public VekTest::AgentProcess {
protected:
    AgentWithHost()
        : AgentProcess("vekagent-host-")
    {
    }

    void SetUp() override
    {
        AgentProcess::SetUp();
        m_base = VekTest::FreeUdpPortBase(kClientGroups + kClients);
        const auto folder = m_root / "Program Files" / "VEK" / "Agent";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "agent.ini")
            << "[Settings]\nBasePort=" << m_base
            << "\n[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=Default\nAddress=127.0.0.1\n"
               "[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=3\nGroupID=4\nHost=Office\n";
    }

    // The agent, and the scanner application on its RPC channel (made once
    // the test's port is set).
    void Start()
    {
        StartAgent();
        m_client = std::make_unique<TVekAgentClient>(L"Scanner");
        ConnectWhenReady(*m_client);
    }
    TVekAgentClient& Scanner() { return *m_client; }

    // vekhost as the office host, with further arguments.
    std::unique_ptr<VekHost::HostProgram> Host(const std::string& arguments)
    {
        const std::string link = "udp:" + std::to_string(m_base + kHostGroup) + ":127.0.0.1:"
            + std::to_string(m_base + kAppGroup);
        auto host = std::make_unique<VekHost::HostProgram>(
            HostProgramPath(), "--link " + link + " --ids 1,2,3,4 " + arguments);
        EXPECT_FALSE(host->Ready().empty()) << "vekhost did not start";
        return host;
    }

    // The answer commands vekhost got for its --requests.
    std::vector<std::string> Answers(const std::string& requests)
    {
        auto host = Host("--requests " + requests);
        std::vector<std::string> answers;
        for (const std::string& line : host->Rest())
            if (line.rfind("answer ", 0) == 0)
                answers.push_back(line.substr(7));
        EXPECT_EQ(host->Close(), 0);
        return answers;
    }

    static std::string HostProgramPath()
    {
        return std::filesystem::path(AgentProgram()).parent_path() / "vekhost";
    }

    uint16_t m_base = 0;
    std::unique_ptr<TVekAgentClient> m_client;
};

TEST_F(AgentWithHost, WithoutPluginsEveryHostRequestIsRejected)
{
    Start();
    EXPECT_EQ(Answers("AB:data,DF,XX"), (std::vector<std::string> { "RJ", "RJ", "RJ" }));
}

TEST_F(AgentWithHost, APluginTakesTheRequestsAndReceiveReturnsThemByFilterAndTime)
{
    AddPlugin("VekTestPlugin");
    Start();
    EXPECT_EQ(Answers("AA:first,BB:second,XX:refused,CC:third"),
        (std::vector<std::string> { "AK", "AK", "RJ", "AK" }));

    std::array<uint8_t, 64> buffer {};
    size_t length = 0;
    int32_t status = -1;
    // "BB" passes the filter; "AA" before it is dropped.
    ASSERT_TRUE(Scanner().Receive(L"Office", { 'B', 'B' }, buffer, &length, 5000, &status));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "second");
    ASSERT_TRUE(Scanner().Receive(L"Office", { '*', '*' }, buffer, &length, 5000, &status));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "third");
    // Nothing more: the time runs out with status 1.
    EXPECT_FALSE(Scanner().Receive(L"Office", { '*', '*' }, buffer, &length, 200, &status));
    EXPECT_EQ(status, 1);
}

// The application's sends against each way the host answers: the outcome and
// how often the request went out.
TEST_F(AgentWithHost, SendsActOnTheHostsAnswers)
{
    Start();
    struct Case {
        const char* Answers; // vekhost's script, one item per request it hears
        int Requests; // how many the terminal sends
        bool Ok;
    };
    for (const Case& c : {
             Case { "AK", 1, true },
             Case { "NK,AK", 2, true },
             Case { "BS+BS+AK", 1, true },
             Case { "RJ", 1, false },
             Case { "--", 4, false }, // silence: 4 sends, then failure
         }) {
        SCOPED_TRACE(c.Answers);
        auto host = Host("--serve " + std::to_string(c.Requests) + " --answers " + c.Answers);
        int32_t status = -1;
        EXPECT_EQ(Scanner().Send(L"Office", { 'D', 'T' }, Bytes("payload"), &status), c.Ok);
        std::vector<std::string> requests;
        for (const std::string& line : host->Rest())
            if (line.rfind("request ", 0) == 0)
                requests.push_back(line);
        ASSERT_EQ(requests.size(), static_cast<size_t>(c.Requests));
        for (const std::string& request : requests)
            EXPECT_EQ(request, requests.front()) << "the same frame sent again";
        EXPECT_EQ(host->Close(), 0);
    }
}

TEST_F(AgentWithHost, DisconnectStopsListeningAndConnectingAgainServesTheHost)
{
    AddPlugin("VekTestPlugin");
    Start();
    EXPECT_EQ(Answers("AA:before"), (std::vector<std::string> { "AK" }));
    int32_t status = -1;
    ASSERT_TRUE(Scanner().Disconnect(L"Office", &status));
    EXPECT_EQ(Answers("AA:unheard"), (std::vector<std::string> { "--" }));
    // Connecting again listens once more.
    ASSERT_TRUE(Scanner().Connect(L"Office", L"", &status));
    ASSERT_TRUE(Scanner().Connect(L"Office", L"", &status)) << "connecting twice";
    EXPECT_EQ(Answers("AA:after"), (std::vector<std::string> { "AK" }));
    std::array<uint8_t, 64> buffer {};
    size_t length = 0;
    ASSERT_TRUE(Scanner().Receive(L"Office", { '*', '*' }, buffer, &length, 5000, &status));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "after");
}

// A host hammers the agent with 3 000 requests, every tenth repeated as if
// its answer had been lost, while 20 clients configure the agent and connect
// and disconnect hosts of their own: every request gets its own answer once.
TEST_F(AgentWithHost, AHammeringHostGetsEveryAnswerOnceWhileClientsReconfigureTheAgent)
{
    AddPlugin("VekTestPlugin");
    Start();
    std::atomic<bool> done { false };
    std::mutex failuresLock;
    std::vector<std::string> failures; // guarded by failuresLock
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&, client] {
            const std::wstring suffix = std::to_wstring(client);
            auto fail = [&](const char* what, int round) {
                std::lock_guard lock(failuresLock);
                failures.push_back(std::string(what) + " client " + std::to_string(client) + " round "
                    + std::to_string(round));
            };
            TVekAgentClient application(L"Client" + suffix);
            if (!application.SetAddress(100 + client, kClientGroups + client))
                fail("address", 0);
            for (int round = 0; !done.load() || round < 3; ++round) {
                const std::wstring settings = std::to_wstring(256 + round) + L";3;1500;Y";
                const std::wstring host = L"H" + suffix;
                if (!application.SetProtocolParams(L"P" + suffix, L"VekNetUDPLan", 0, settings)
                    || !application.SetHostParams(host, 1, kHostGroup, L"P" + suffix, L"", L"127.0.0.1"))
                    fail("configure", round);
                int32_t status = 0;
                if (!application.Connect(host, L"", &status))
                    fail(("connect status " + std::to_string(status)).c_str(), round);
                std::wstring readSettings;
                if (!application.GetProtocolParams(L"p" + suffix, nullptr, nullptr, &readSettings)
                    || readSettings != settings)
                    fail("read back", round);
                if (!application.Disconnect(host, nullptr))
                    fail("disconnect", round);
            }
        });
    }
    auto host = Host("--hammer 3000 --repeat-every 10");
    const std::vector<std::string> lines = host->Rest();
    const int exit = host->Close();
    done = true;
    for (auto& client : clients)
        client.join();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("good=3000 wrong=0 busy=0 repeats=299"), std::string::npos) << lines.back();
    EXPECT_EQ(exit, 0) << lines.back();
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

} // namespace
