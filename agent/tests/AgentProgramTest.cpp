// The agent program's own command line: the usage lines and --help.
#include "AgentProcess.h"

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The base fixture gives each test its own terminal root and agent port, which the help text and
// the listen failure are checked against.
class AgentCommandLine : public VekTest::AgentProcess {
protected:
    AgentCommandLine()
        : AgentProcess("vek-agent-program-")
    {
    }

    // The agent's output for arguments; its wait status in status, else
    // expected to be a success.
    static std::string Run(const std::string& arguments, int* status = nullptr)
    {
        std::string output;
        // popen runs the line through the shell, so arguments may carry redirections such as
        // "2>&1".
        FILE* pipe = ::popen((AgentProgram() + " " + arguments).c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (!pipe)
            return output;
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        // pclose returns the shell's wait status. Without a status pointer, any non-zero status
        // fails the test.
        const int ended = ::pclose(pipe);
        if (status)
            *status = ended;
        else
            EXPECT_EQ(ended, 0);
        return output;
    }
};

TEST_F(AgentCommandLine, WithoutArgumentsItPrintsItsUsageLines)
{
    // Both usage lines end in CRLF, and the output has to match exactly.
    EXPECT_EQ(Run(""), "-start or -stop\r\n-pause or -resume\r\n");
}

TEST_F(AgentCommandLine, HelpTellsWhereTheTerminalPortConfigurationAndPluginsAre)
{
    ::setenv("VEK_AGENT_PLUGIN_DIR", "/opt/vek-plugins", 1);
    // The variable is set before Run so the child inherits it, and it is removed at once so it
    // does not leak into later tests.
    const std::string help = Run("--help");
    ::unsetenv("VEK_AGENT_PLUGIN_DIR");
    // rfind from position 0 checks that the help starts with the usage lines.
    EXPECT_EQ(help.rfind("-start or -stop\r\n", 0), 0u);
    // The help has to name the configuration file both in its Windows form and as the real path
    // under the terminal root.
    for (const std::string& expected : { std::string("Terminal root:  ") + m_root.string(),
             std::string("127.0.0.1:") + std::getenv("VEK_AGENT_PORT"),
             std::string("\"\\Program Files\\VEK\\Agent\\agent.ini\""),
             (m_root / "Program Files/VEK/Agent/agent.ini").string(), std::string("docs/agent.ini"),
             std::string("/opt/vek-plugins"), std::string("standard error") })
        EXPECT_NE(help.find(expected), std::string::npos) << expected << "\n" << help;
}

TEST_F(AgentCommandLine, AnAgentThatCannotListenSaysSoAndEndsWithAFailure)
{
    // Another program listens on the agent's port first.
    auto holder = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    ASSERT_TRUE(holder.Ok());
    // Port 0 lets the system choose. That port then replaces the one SetUp exported, so the agent
    // finds it already taken.
    ASSERT_TRUE((*holder)->Bind("127.0.0.1", 0).Ok());
    ASSERT_TRUE((*holder)->Listen(1).Ok());
    const std::string port = std::to_string((*holder)->GetLocalPort());
    ::setenv("VEK_AGENT_PORT", port.c_str(), 1);
    int status = -1;
    // 2>&1 sends the agent's standard error into the pipe, where its message is read.
    const std::string output = Run("-start 2>&1", &status);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("vekagent: cannot listen on 127.0.0.1:" + port), std::string::npos) << output;
}

} // namespace
