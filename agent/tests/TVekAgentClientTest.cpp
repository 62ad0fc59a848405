#include "rpc/TVekAgentClient.h"

#include "agent/tests/AgentProcess.h"
#include "core/RPCServer.h"
#include "core/TAgent.h"

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "rpc/RpcStream.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using VekAgent::TVekAgentClient;

namespace {

// A real agent in a terminal root and on a port of its own; the client of
// this process finds both through the environment and the terminal root.
class AgentClient : public VekTest::AgentProcess {
protected:
    AgentClient() : AgentProcess("vekagent-client-") {}
};

TEST(AgentStatusText, TheTableOfCodes)
{
    const struct {
        int32_t Code;
        bool Known;
        const wchar_t* Text;
    } cases[] = {
        {0, true, L""}, {1, true, L"TIMEOUT"}, {2, true, L""}, {3, true, L"NO AGENT"},
        {100, true, L"CONNECTION"}, {104, true, L"NO CARRIER"}, {105, false, L"untouched"},
        {108, true, L"BUSY"}, {109, true, L"?"}, {110, false, L"untouched"}, {-1, false, L"untouched"},
    };
    for (const auto& c : cases) {
        std::wstring text = L"untouched";
        EXPECT_EQ(TVekAgentClient::GetStatusText(c.Code, &text), c.Known) << c.Code;
        EXPECT_EQ(text, c.Text) << c.Code;
    }
}

TEST_F(AgentClient, WithoutAnAgentCallsFailAtOnceWithStatus3)
{
    TVekAgentClient client(L"VekRuntime");
    int32_t status = -1;
    EXPECT_FALSE(client.Connect(L"Host", L"", &status));
    EXPECT_EQ(status, TVekAgentClient::kStatusNoAgent);
    EXPECT_FALSE(client.StopAgent());
}

TEST_F(AgentClient, CallsReachTheAgentAndOversizedArgumentsFailLocally)
{
    StartAgent();
    TVekAgentClient client(L"VekRuntime");
    ConnectWhenReady(client);
    EXPECT_TRUE(client.SetAddress(5, 6));
    int32_t deviceId = 0, groupId = 0;
    EXPECT_TRUE(client.GetAddress(&deviceId, &groupId));
    EXPECT_EQ(deviceId, 5);
    EXPECT_EQ(groupId, 6);

    EXPECT_TRUE(client.SetHostParams(L"Host", 1, 2, L"Proto", L"", L"10.0.0.5:6000"));
    std::wstring protocol, interfaceName, address;
    EXPECT_TRUE(client.GetHostParams(L"HOST", &deviceId, &groupId, &protocol, &interfaceName,
                                     &address));
    EXPECT_EQ(protocol, L"Proto");
    EXPECT_EQ(address, L"10.0.0.5:6000");

    // 3 x 2000 UTF-16 characters do not fit the 4124 bytes of arguments.
    const std::wstring huge(2000, L'x');
    EXPECT_FALSE(client.SetHostParams(huge, 0, 0, huge, huge, L""));
    EXPECT_TRUE(client.GetAddress(&deviceId, &groupId)); // the stream is still in step

    EXPECT_TRUE(client.StopAgent());
    const int status = WaitForAgentEnd();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AgentClient, ReconnectsAndReattachesAfterTheAgentRestarts)
{
    StartAgent();
    TVekAgentClient client(L"VekRuntime");
    ConnectWhenReady(client);
    ASSERT_TRUE(client.SetAddress(7, 8));
    ASSERT_TRUE(client.StopAgent());
    WaitForAgentEnd();

    StartAgent();
    ConnectWhenReady(client);
    // A fresh agent: the call runs attached (result true) with a new application.
    int32_t deviceId = -1, groupId = -1;
    EXPECT_TRUE(client.GetAddress(&deviceId, &groupId));
    EXPECT_EQ(deviceId, 0);
    EXPECT_EQ(groupId, 0);
}

// An agent still starting: its readiness event exists but is not set yet,
// while its server already listens (in this process, on the test's port).
class StartingAgent : public AgentClient {
protected:
    void SetUp() override
    {
        AgentClient::SetUp();
        Platform::UseManualClock(1000);
        auto created = Platform::NamedEvent::Create("VekAgent", Platform::ResetMode::Manual, false);
        ASSERT_TRUE(created.Ok());
        m_ready = std::move(*created);
        m_server = std::make_unique<RPCServer>(&m_core, VekAgent::GetAgentRpcPort());
        ASSERT_TRUE(m_server->IsListening());
        m_accept = std::thread([this] { m_server->Run(); });
    }
    void TearDown() override
    {
        if (m_server) {
            m_server->CloseListener();
            if (m_accept.joinable())
                m_accept.join();
            m_server->StopWorkers();
        }
        m_ready.reset();
        Platform::UseRealClock();
        AgentClient::TearDown();
    }

    // True while the future has not come within a short real time: the call
    // is still waiting (nothing here moves the manual clock).
    template <typename T>
    static bool StillWaiting(std::future<T>& future)
    {
        return future.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
    }

    TAgent m_core;
    std::unique_ptr<Platform::NamedEvent> m_ready;
    std::unique_ptr<RPCServer> m_server;
    std::thread m_accept;
};

TEST_F(StartingAgent, CallsWaitForTheReadinessEventThenReachTheAgent)
{
    auto call = std::async(std::launch::async, [] {
        TVekAgentClient client(L"VekRuntime");
        if (!client.SetAddress(4, 5))
            return false;
        int32_t deviceId = 0, groupId = 0;
        return client.GetAddress(&deviceId, &groupId) && deviceId == 4 && groupId == 5;
    });
    EXPECT_TRUE(StillWaiting(call));
    EXPECT_EQ(m_server->GetWorkerCount(), 0u); // nothing connected before readiness
    m_ready->Set();
    EXPECT_TRUE(call.get());
}

TEST_F(StartingAgent, CallsGiveUpWithStatus3After20SecondsWithoutReadiness)
{
    auto call = std::async(std::launch::async, [] {
        TVekAgentClient client(L"VekRuntime"); // its own connect attempt waits too
        int32_t status = -1;
        const bool connected = client.Connect(L"Host", L"", &status);
        return std::make_pair(connected, status);
    });
    // Two waits of 20000 ms each (the constructor's and the call's).
    Platform::AdvanceClock(TVekAgentClient::kReadyWaitMs - 1);
    EXPECT_TRUE(StillWaiting(call));
    while (call.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        Platform::AdvanceClock(1000);
    const auto [connected, status] = call.get();
    EXPECT_FALSE(connected);
    EXPECT_EQ(status, TVekAgentClient::kStatusNoAgent);
    EXPECT_EQ(m_server->GetWorkerCount(), 0u);
}

} // namespace
