// A private vekagent for one test: a terminal root and an RPC port of the
// test's own (exported through VEK_ROOT and VEK_AGENT_PORT, so the started
// program and the clients of this process find both), and the agent program
// started on demand and stopped at the end.
#pragma once

#include "platform/Socket.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace VekTest {

class AgentProcess : public ::testing::Test {
protected:
    // rootPrefix names the test's terminal root folder (the pid and the
    // test's name follow), so two suites never share one.
    explicit AgentProcess(std::string rootPrefix) : m_rootPrefix(std::move(rootPrefix)) {}

    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 (m_rootPrefix + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_root);
        Platform::SetTerminalRoot(m_root);
        ::setenv("VEK_ROOT", m_root.c_str(), 1);
        ::setenv("VEK_AGENT_PORT", std::to_string(FreePort()).c_str(), 1);
        // The agent's plug-ins: none unless the test puts some here.
        m_plugins = m_root / "plugins";
        std::filesystem::create_directories(m_plugins);
        ::setenv("VEK_AGENT_PLUGIN_DIR", m_plugins.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_agent > 0) {
            ::kill(m_agent, SIGTERM);
            WaitForAgentEnd();
        }
        ::unsetenv("VEK_AGENT_PLUGIN_DIR");
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // Copies a test plug-in built into "testplugins" beside the agent into
    // the agent's plug-in folder.
    void AddPlugin(const std::string& name)
    {
        std::filesystem::copy_file(std::filesystem::path(AgentProgram()).parent_path() / "testplugins" / (name + ".so"),
                                   m_plugins / (name + ".so"));
    }

    // The agent program found beside the test program.
    static std::string AgentProgram()
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        return (folder ? std::filesystem::path(folder) : std::filesystem::current_path()) / "vekagent";
    }

    // Starts the agent program found beside the test program.
    void StartAgent()
    {
        const std::string program = AgentProgram();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-start"), nullptr};
        ASSERT_EQ(::posix_spawn(&m_agent, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }

    // Connects once the agent is ready. The client itself waits on the
    // readiness event once it exists; until the started program has created
    // it there is nothing to wait on, so this polls for it, bounded by a
    // deadline that a loaded machine does not reach.
    template <typename Client>
    static void ConnectWhenReady(Client& client)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!client.EnsureConnected(nullptr) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(client.EnsureConnected(nullptr));
    }

    // Reaps the agent; its wait status.
    int WaitForAgentEnd()
    {
        int status = 0;
        ::waitpid(m_agent, &status, 0);
        m_agent = -1;
        return status;
    }

    std::filesystem::path m_root;
    std::filesystem::path m_plugins;
    pid_t m_agent = -1;

private:
    // A port the agent can listen on. The system hands out its ephemeral
    // ports (32768 and up here) to every bind to port 0 and every connect of
    // the other tests running beside this one, and the agent binds its port
    // only once it has started, seconds later under the sanitizers: a port
    // found free there could be taken in between. So the port is picked at
    // random below that range (free when looked at), where only programs
    // that name their port bind.
    static uint16_t FreePort()
    {
        static std::mt19937 pick(static_cast<uint32_t>(::getpid())
            ^ static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::uniform_int_distribution<int> inRange(20000, 31999);
        for (int tries = 0; tries < 100; ++tries) {
            const auto port = static_cast<uint16_t>(inRange(pick));
            if (port == 27001)
                continue; // the runtime controller's default port
            auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
            if (probe->Bind("127.0.0.1", port).Ok())
                return port;
        }
        ADD_FAILURE() << "no free port between 20000 and 31999";
        return 0;
    }

    std::string m_rootPrefix;
};

} // namespace VekTest
