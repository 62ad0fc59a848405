// The real agent at its limits: a process out of descriptors goes on
// serving, idle clients give their places back, and "-stop" gives up on an
// agent that is alive but does not answer.
#include "agent/tests/AgentProcess.h"
#include "rpc/RpcStream.h"
#include "rpc/TVekAgentClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using VekAgent::TVekAgentClient;

namespace {

class AgentLimits : public VekTest::AgentProcess {
protected:
    AgentLimits() : AgentProcess("vekagent-limits-") {}

    void TearDown() override
    {
        if (m_limitRaised)
            ::setrlimit(RLIMIT_NOFILE, &m_ownLimit);
        ::unsetenv("VEK_AGENT_IDLE_TIMEOUT_MS");
        AgentProcess::TearDown();
    }

    // Lets this process open descriptors enough; false when the hard limit
    // does not allow so many.
    bool RaiseOwnLimit(rlim_t descriptors)
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_ownLimit) != 0)
            return false;
        if (m_ownLimit.rlim_cur != RLIM_INFINITY && m_ownLimit.rlim_cur >= descriptors)
            return true;
        if (m_ownLimit.rlim_max != RLIM_INFINITY && m_ownLimit.rlim_max < descriptors)
            return false;
        rlimit raised = m_ownLimit;
        raised.rlim_cur = descriptors;
        m_limitRaised = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
        return m_limitRaised;
    }

    // Waits for the agent's readiness, through a client that goes at once.
    void WaitUntilReady()
    {
        TVekAgentClient ready(L"VekLimits");
        ConnectWhenReady(ready);
    }

    // Runs "vekagent -stop" with its standard error into a file of the root.
    pid_t SpawnStop(const std::filesystem::path& errors)
    {
        const std::string program = AgentProgram();
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-stop"), nullptr};
        pid_t child = -1;
        EXPECT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // The child's wait status, or -1 when it has not ended within the bound
    // (it is then killed and reaped).
    static int WaitForChild(pid_t child, std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }

    rlimit m_ownLimit{};
    bool m_limitRaised = false;
};

// At a limit of 1024 descriptors the agent can hold about 500 clients (a
// socket and its cancel event each); accept then fails with EMFILE. The agent
// waits and retries, the idle clients are disconnected after the idle
// time-out, and the client that comes after 2000 idle ones is served.
TEST_F(AgentLimits, ServesANewClientAfter2000IdleConnectionsAtADescriptorLimitOf1024)
{
    constexpr size_t kIdleConnections = 2000;
    // Each connection of this process is a socket and an event as well.
    if (!RaiseOwnLimit(kIdleConnections * 2 + 512))
        GTEST_SKIP() << "the hard descriptor limit is below " << kIdleConnections * 2 + 512;
    ::setenv("VEK_AGENT_IDLE_TIMEOUT_MS", "300", 1);
    StartAgent();
    const rlimit agentLimit{1024, 1024};
    ASSERT_EQ(::prlimit(m_agent, RLIMIT_NOFILE, &agentLimit, nullptr), 0);
    WaitUntilReady();

    const uint16_t port = VekAgent::GetAgentRpcPort();
    std::vector<std::unique_ptr<Platform::Socket>> idle;
    idle.reserve(kIdleConnections);
    for (size_t i = 0; i < kIdleConnections; ++i) {
        auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        ASSERT_TRUE(created.Ok()) << i;
        ASSERT_TRUE((*created)->Connect("127.0.0.1", port, 30000).Ok()) << "connection " << i;
        idle.push_back(std::move(*created));
    }

    auto served = std::async(std::launch::async, [] {
        TVekAgentClient client(L"VekLimits");
        int32_t device = 0;
        int32_t group = 0;
        return client.SetAddress(17, 4) && client.GetAddress(&device, &group) && device == 17 && group == 4;
    });
    const bool answered = served.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    if (!answered) {
        // The client has no time-out of its own: ending the agent ends its wait.
        ::kill(m_agent, SIGKILL);
        WaitForAgentEnd();
    }
    ASSERT_TRUE(answered) << "the new client was not served";
    EXPECT_TRUE(served.get());
    int status = 0;
    EXPECT_EQ(::waitpid(m_agent, &status, WNOHANG), 0) << "the agent ended";
}

TEST_F(AgentLimits, StopGivesUpOnAnAgentThatDoesNotAnswerAndStopsOneThatDoes)
{
    StartAgent();
    WaitUntilReady();
    const std::filesystem::path errors = m_root / "stop-errors.txt";

    ASSERT_EQ(::kill(m_agent, SIGSTOP), 0);
    const int silent = WaitForChild(SpawnStop(errors), std::chrono::seconds(60));
    ::kill(m_agent, SIGCONT);
    ASSERT_NE(silent, -1) << "-stop waited for the silent agent";
    EXPECT_TRUE(WIFEXITED(silent) && WEXITSTATUS(silent) == 1) << silent;
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("did not answer"), std::string::npos) << text;

    const int answered = WaitForChild(SpawnStop(errors), std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(answered) && WEXITSTATUS(answered) == 0) << answered;
    const int agentStatus = WaitForAgentEnd();
    EXPECT_TRUE(WIFEXITED(agentStatus) && WEXITSTATUS(agentStatus) == 0) << agentStatus;
}

} // namespace
