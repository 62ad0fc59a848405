#include "comms/CVekAgentCtrl.h"

#include "platform/Socket.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace {

uint16_t FreePort()
{
    auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    EXPECT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
    return probe->GetLocalPort();
}

// A terminal root and an RPC port of this test's own; a real agent on them
// when a test starts one.
class AgentCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("vekagentctrl-" + std::to_string(::getpid()) + "-" +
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
            int status = 0;
            ::waitpid(m_agent, &status, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // Starts the agent and waits (bounded) until the control's thread is
    // attached to it.
    void StartAgent(CVekAgentCtrl& ctrl)
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        const std::string program =
            (folder ? std::filesystem::path(folder) : std::filesystem::current_path()) / "vekagent";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-start"), nullptr};
        ASSERT_EQ(::posix_spawn(&m_agent, program.c_str(), nullptr, nullptr, argv, environ), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ctrl.GetClient().EnsureConnected(nullptr) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ctrl.GetClient().EnsureConnected(nullptr));
    }

    std::filesystem::path m_root;
    pid_t m_agent = -1;
};

TEST_F(AgentCtrl, WithoutAnAgentEveryOperationAnswersItsFailureValue)
{
    CVekAgentCtrl ctrl;
    int32_t terminalId = -5, subNetId = -5;
    EXPECT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, &subNetId), -1);
    EXPECT_EQ(ctrl.SetTerminalIdentifiers(12, 3), -1);
    EXPECT_EQ(ctrl.Listen(L"ADC"), -1);
    EXPECT_EQ(ctrl.Reset(), -1);
    std::wstring text;
    EXPECT_EQ(ctrl.GetHostDeviceType(L"Host", &text), -1);

    // The session operations say why: no agent (3).
    std::unique_ptr<VekAgentError> error;
    EXPECT_EQ(ctrl.Connect(L"Host", L"", &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 3);
    EXPECT_EQ(error->GetText(), L"NO AGENT");

    const uint8_t data[] = {'x'};
    error.reset();
    EXPECT_EQ(ctrl.Send(L"Host", "DA", data, &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 3);

    uint8_t buffer[16];
    size_t length = sizeof buffer;
    error.reset();
    EXPECT_EQ(ctrl.Receive(L"Host", "**", buffer, &length, 100, &error), -1);
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 3);
}

TEST_F(AgentCtrl, TerminalIdentifiersGoToTheAgentAndAreCachedUntilSetOrReset)
{
    CVekAgentCtrl ctrl;
    ASSERT_NO_FATAL_FAILURE(StartAgent(ctrl));

    ASSERT_EQ(ctrl.SetTerminalIdentifiers(12, 3), 0);
    int32_t terminalId = 0, subNetId = 0;
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, &subNetId), 0);
    EXPECT_EQ(terminalId, 12);
    EXPECT_EQ(subNetId, 3);

    // Another client of the same program moves the pair in the agent: the
    // cached pair still answers, so the agent was not asked.
    VekAgent::TVekAgentClient other(CVekAgentCtrl::kClientName);
    ASSERT_TRUE(other.SetAddress(7, 40)); // sub-net, terminal
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, &subNetId), 0);
    EXPECT_EQ(terminalId, 12);
    EXPECT_EQ(subNetId, 3);

    // A 0 keeps that word in the agent; setting drops the cache.
    ASSERT_EQ(ctrl.SetTerminalIdentifiers(0, 9), 0);
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, nullptr), 0);
    EXPECT_EQ(terminalId, 40);
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(nullptr, &subNetId), 0);
    EXPECT_EQ(subNetId, 9);

    // Reset drops the cache too.
    ASSERT_TRUE(other.SetAddress(8, 41));
    ctrl.Reset();
    ASSERT_EQ(ctrl.GetAddress(&subNetId, &terminalId), 0);
    EXPECT_EQ(terminalId, 41);
    EXPECT_EQ(subNetId, 8);
}

TEST_F(AgentCtrl, HostAddressPairTextsConvertBothWays)
{
    CVekAgentCtrl ctrl;
    ASSERT_NO_FATAL_FAILURE(StartAgent(ctrl));

    const struct {
        const wchar_t* Pair;
        const wchar_t* ReadBack;
    } pairs[] = {{L"12;3", L"012;003"}, {L"7", L"000;007"}};
    for (const auto& c : pairs) {
        ASSERT_EQ(ctrl.SetHostParams(L"Host", L"Proto", L"10.1.2.3", L"Iface", c.Pair), 0) << c.Pair;
        std::wstring protocol, address, interfaceName, pair;
        ASSERT_EQ(ctrl.GetHostParams(L"Host", &protocol, &address, &interfaceName, &pair), 0) << c.Pair;
        EXPECT_EQ(pair, c.ReadBack);
        EXPECT_EQ(protocol, L"Proto");
        EXPECT_EQ(address, L"10.1.2.3");
        EXPECT_EQ(interfaceName, L"Iface");
    }
}

} // namespace
