// The agent program's own command line: the usage lines and --help.
#include "AgentProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class AgentCommandLine : public VekTest::AgentProcess {
protected:
    AgentCommandLine()
        : AgentProcess("vek-agent-program-")
    {
    }

    static std::string Run(const std::string& arguments)
    {
        std::string output;
        FILE* pipe = ::popen((AgentProgram() + " " + arguments).c_str(), "r");
        if (!pipe)
            return output;
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        EXPECT_EQ(::pclose(pipe), 0);
        return output;
    }
};

TEST_F(AgentCommandLine, WithoutArgumentsItPrintsItsUsageLines)
{
    EXPECT_EQ(Run(""), "-start or -stop\r\n-pause or -resume\r\n");
}

TEST_F(AgentCommandLine, HelpTellsWhereTheTerminalPortConfigurationAndPluginsAre)
{
    ::setenv("VEK_AGENT_PLUGIN_DIR", "/opt/vek-plugins", 1);
    const std::string help = Run("--help");
    ::unsetenv("VEK_AGENT_PLUGIN_DIR");
    EXPECT_EQ(help.rfind("-start or -stop\r\n", 0), 0u);
    for (const std::string& expected : { std::string("Terminal root:  ") + m_root.string(),
             std::string("127.0.0.1:") + std::getenv("VEK_AGENT_PORT"),
             std::string("\"\\Program Files\\VEK\\Agent\\agent.ini\""),
             (m_root / "Program Files/VEK/Agent/agent.ini").string(), std::string("docs/agent.ini"),
             std::string("/opt/vek-plugins"), std::string("standard error") })
        EXPECT_NE(help.find(expected), std::string::npos) << expected << "\n" << help;
}

} // namespace
