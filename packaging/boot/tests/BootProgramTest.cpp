// The boot program run as the unit runs it, in a terminal root of the test's
// own: pending updates of the agent's folder, the start library, the agent.
#include "platform/NamedObjects.h"
#include "platform/Process.h"

#include "agent/tests/AgentProcess.h"

#include "packaging/tests/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class BootProgram : public VekTest::AgentProcess {
protected:
    BootProgram() : AgentProcess("vek-boot-") {}

    fs::path AgentFolder() const { return m_root / "Program Files" / "VEK" / "Agent"; }

    void WriteAgentFile(const std::string& name, const std::string& content) const
    {
        fs::create_directories(AgentFolder());
        std::ofstream(AgentFolder() / name, std::ios::binary) << content;
    }

    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static fs::path ProgramFolder()
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        return folder ? fs::path(folder) : fs::current_path();
    }

    // Runs the boot program of the folder to its end; what it told.
    std::string RunBoot(const fs::path& folder) const
    {
        const fs::path told = m_root / "vekboot.txt";
        const std::string command = "'" + (folder / "vekboot").string() + "' 2> '" + told.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadFile(told);
    }
};

} // namespace

TEST_F(BootProgram, AppliesPendingUpdatesThenStartsTheAgent)
{
    WriteAgentFile("agent.ini", "[Settings]\r\nDeviceId=1\r\n");
    WriteAgentFile("agent.ini.rename", "[Settings]\r\nDeviceId=7\r\n");
    WriteAgentFile("VekAgent.exe", "old");
    WriteAgentFile("VekAgent.exe.RENAME", "new");
    fs::create_directories(AgentFolder() / "held" / "inside"); // a target that cannot be replaced
    WriteAgentFile("held.rename", "update");

    const std::string told = RunBoot(ProgramFolder());

    EXPECT_EQ(ReadFile(AgentFolder() / "agent.ini"), "[Settings]\r\nDeviceId=7\r\n");
    EXPECT_EQ(ReadFile(AgentFolder() / "VekAgent.exe"), "new");
    EXPECT_FALSE(fs::exists(AgentFolder() / "agent.ini.rename"));
    EXPECT_FALSE(fs::exists(AgentFolder() / "VekAgent.exe.RENAME"));
    // The failed update stays pending for the next boot, and the target is whole.
    EXPECT_EQ(ReadFile(AgentFolder() / "held.rename"), "update");
    EXPECT_TRUE(fs::is_directory(AgentFolder() / "held" / "inside"));
    EXPECT_NE(told.find("held.rename stays pending"), std::string::npos) << told;
    EXPECT_NE(told.find("started vekagent -start"), std::string::npos) << told;
    EXPECT_NE(told.find("VekEngine.exe could not be started"), std::string::npos) << told; // not shipped

    // The agent that the boot program started is up, with the updated
    // configuration, and stops when asked.
    ASSERT_TRUE(VekTest::Eventually([] { return Platform::NamedObjectExists("VekAgent"); }));
    auto stopped = Platform::StartProcess(L"vekagent", L"-stop", Platform::ProcessWait::UntilExit);
    ASSERT_TRUE(stopped.Ok());
    EXPECT_EQ(stopped.Value().ExitCode, 0);
    EXPECT_TRUE(VekTest::Eventually([] { return !Platform::NamedObjectExists("VekAgent"); }));
}

TEST_F(BootProgram, AStartLibraryAnsweringZeroStopsTheBoot)
{
    // A program folder of the test's own: the boot program and its platform
    // library (copies, so the folder is theirs), the test's start library,
    // and an agent that only leaves a mark.
    const fs::path folder = m_root / "programs";
    fs::create_directories(folder);
    fs::copy_file(ProgramFolder() / "vekboot", folder / "vekboot");
    fs::copy_file(ProgramFolder() / "libvekplat.so", folder / "libvekplat.so");
    fs::copy_file(ProgramFolder() / "teststart" / "VekStart.so", folder / "VekStart.so");
    const fs::path agentMark = m_root / "agent-mark.txt";
    std::ofstream(folder / "vekagent") << "#!/bin/sh\necho \"$@\" >> '" << agentMark.string() << "'\n";
    fs::permissions(folder / "vekagent", fs::perms::owner_all);
    const fs::path initMark = m_root / "init-mark.txt";
    ::setenv("VEK_TEST_START_MARK", initMark.c_str(), 1);

    struct Case {
        const char* Answer;
        bool Started;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.Answer);
        ::setenv("VEK_TEST_START_ANSWER", c.Answer, 1);
        const std::string told = RunBoot(folder);
        EXPECT_EQ(told.find("started vekagent") != std::string::npos, c.Started) << told;
        EXPECT_EQ(told.find("Init answered 0: nothing is started") != std::string::npos, !c.Started) << told;
    }
    ::unsetenv("VEK_TEST_START_ANSWER");
    ::unsetenv("VEK_TEST_START_MARK");
    // Init ran on both boots, with the instance and a null second argument.
    EXPECT_EQ(ReadFile(initMark), "Init 1\nInit 1\n");
    ASSERT_TRUE(VekTest::Eventually([&] { return ReadFile(agentMark) == "-start\n"; })) << ReadFile(agentMark);
}
