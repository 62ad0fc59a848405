#include "rpc/TVekAgentClient.h"

#include "platform/Socket.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

using VekAgent::TVekAgentClient;

namespace {

uint16_t FreePort()
{
    auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    EXPECT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
    return probe->GetLocalPort();
}

// A real agent in a terminal root and on a port of its own; the client of
// this process finds both through the environment and the terminal root.
class AgentClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("vekagent-client-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_root);
        Platform::SetTerminalRoot(m_root);
        ::setenv("VEK_ROOT", m_root.c_str(), 1);
        ::setenv("VEK_AGENT_PORT", std::to_string(FreePort()).c_str(), 1);
    }
    void TearDown() override
    {
        if (m_agent > 0) {
            ::kill(m_agent, SIGTERM);
            WaitForAgentEnd();
        }
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    void StartAgent()
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        const std::string program =
            (folder ? std::filesystem::path(folder) : std::filesystem::current_path()) / "vekagent";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-start"), nullptr};
        ASSERT_EQ(::posix_spawn(&m_agent, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }

    // Connects once the agent is ready (its readiness event is set).
    void ConnectWhenReady(TVekAgentClient& client)
    {
        for (int attempt = 0; attempt < 2000 && !client.EnsureConnected(nullptr); ++attempt)
            std::this_thread::yield();
        ASSERT_TRUE(client.EnsureConnected(nullptr));
    }

    int WaitForAgentEnd()
    {
        int status = 0;
        ::waitpid(m_agent, &status, 0);
        m_agent = -1;
        return status;
    }

    std::filesystem::path m_root;
    pid_t m_agent = -1;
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

} // namespace
