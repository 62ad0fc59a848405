// What an application developer meets first, end to end through the real
// programs: scripts saved on a Linux PC, errors a CI can see (stderr and the
// exit status), the help of the three programs, a root that is no terminal
// root, and the waits that keep a test on the manual clock from losing a step.
#include "VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DeveloperRun : public VekTest::VekProgramFixture {
protected:
    struct ToolRun {
        std::string Output; // stdout and stderr
        int Status = -1;
    };

    // A shell command line, its stderr with its stdout.
    static ToolRun RunShell(const std::string& command)
    {
        ToolRun run;
        if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                run.Output += buffer;
            const int status = ::pclose(pipe);
            run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return run;
    }

    static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    // A program of the build run in the test's root, with VEK_ROOT set to
    // it unless the arguments give one.
    ToolRun RunTool(const std::string& program, const std::string& arguments)
    {
        return RunShell("cd " + Quoted(m_root) + " && VEK_ROOT=" + Quoted(m_root) + " "
                        + Quoted(VekTest::ProgramFolder() / program) + " " + arguments);
    }

    ToolRun Veksim(const std::string& arguments) { return RunTool("veksim", "--root " + Quoted(m_root) + " " + arguments); }
    ToolRun Vekctl(const std::string& arguments) { return RunTool("vekctl", "--root " + Quoted(m_root) + " " + arguments); }

    // The names in the root, for a check that nothing was written there.
    std::vector<std::string> RootEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(DeveloperRun, ScriptsWithLinuxLineEndsRunToTheirLastLine)
{
    // LF line ends throughout, a label jumped to, and a last line without a
    // line end: every line runs.
    WriteSystemProgram("FDF|FI|||||;|0|0\nBSK|ahead\nFWR|FI|F|skipped\nBLB|ahead\nFWR|FI|F|one\nFCL|FI");
    EXPECT_EQ(StartVek().WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/FI.dat"), "one\r\n");
    EXPECT_EQ(StderrText(), "");
}

TEST_F(DeveloperRun, AnEmptyStartProgramEndsTheRunInsteadOfHanging)
{
    for (const char* text : {"", "\r\nVMV|A0|1\r\n"}) {
        WriteSystemProgram(text);
        EXPECT_EQ(StartVek().WaitForExit(), kExitEnded) << text;
    }
}

TEST_F(DeveloperRun, AScriptErrorGoesToStderrAndFailOnErrorEndsTheRunAtOnce)
{
    WriteSystemProgram("FDF|FI|||||;|0|0\r\nVMV||first\r\nFWR|FI|F|after\r\nFCL|FI\r\n");
    // No box is waited for: no key, no advance of the clock.
    EXPECT_EQ(StartVek({}, {"--fail-on-error"}).WaitForExit(), kExitScriptError);
    const std::string stderrText = StderrText();
    EXPECT_NE(stderrText.find("vek: VEK syntax error\n"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("  in pgm system.sys, line 2\n"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("  <VMV>||<first>\n"), std::string::npos) << stderrText;
    // The messages' log keeps it as the box would have.
    EXPECT_NE(ReadFile("Program Files/VEK/log/VekError001.log").find("<first>"), std::string::npos);
}

TEST_F(DeveloperRun, WithoutTheOptionTheErrorBoxIsShownAndAlsoWrittenToStderr)
{
    WriteSystemProgram("VMV||first\r\n");
    VekTest::VekProcess& vek = StartVek();
    WaitForDump("focus text=\"OK\"");
    EXPECT_NE(StderrText().find("<VMV>||<first>"), std::string::npos);
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(DeveloperRun, AnUnknownLabelIsNamedInTheError)
{
    WriteSystemProgram("BSK|nowhere\n");
    EXPECT_EQ(StartVek({}, {"--fail-on-error"}).WaitForExit(), kExitScriptError);
    const std::string stderrText = StderrText();
    EXPECT_NE(stderrText.find("Invalid parameter #1"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("unknown label \"nowhere\""), std::string::npos) << stderrText;
}

TEST_F(DeveloperRun, ARootThatIsNoTerminalRootIsRefusedUntouchedUnlessCreated)
{
    WriteFile("notes.txt", "an unrelated folder");
    EXPECT_EQ(StartVek().WaitForExit(), kExitBadCommandLine);
    EXPECT_NE(StderrText().find("is not a terminal root"), std::string::npos) << StderrText();
    EXPECT_EQ(RootEntries(), std::vector<std::string>{"notes.txt"});

    // --create makes one; without its start program the run ends at once.
    EXPECT_EQ(StartVek({}, {"--create"}).WaitForExit(), kExitFatal);
    EXPECT_NE(StderrText().find("Missing component: system.sys"), std::string::npos) << StderrText();
    EXPECT_TRUE(Exists("Program Files/VEK/Projects/Default"));
}

TEST_F(DeveloperRun, HelpExitsZeroWithUsageAndTouchesNoFolder)
{
    struct Case {
        const char* Program;
        const char* Arguments;
    };
    const std::string root = "--root " + Quoted(m_root) + " ";
    const Case cases[] = {
        {"vek", "--help"},
        {"veksim", "--help"},
        {"veksim", "-h"},
        {"vekctl", "--help"},
    };
    for (const Case& c : cases) {
        for (const std::string& prefix : {std::string(), root}) {
            const ToolRun run = RunTool(c.Program, prefix + c.Arguments);
            EXPECT_EQ(run.Status, 0) << c.Program << " " << prefix << c.Arguments << ": " << run.Output;
            EXPECT_NE(run.Output.find("usage: "), std::string::npos) << c.Program << ": " << run.Output;
        }
    }
    EXPECT_TRUE(RootEntries().empty());
}

TEST_F(DeveloperRun, TheWindowWithoutADisplaySaysSoAndEnds)
{
    WriteSystemProgram("VMV|A0|1\r\n");
    // Not only unset: with no DISPLAY, the window library tries display :0,
    // which a virtual display of a test running beside this one may hold.
    const ToolRun run = RunShell("env -u WAYLAND_DISPLAY DISPLAY=:65000 SDL_VIDEODRIVER=x11 "
                                 + Quoted(VekTest::ProgramFolder() / "vek") + " --root " + Quoted(m_root)
                                 + " --presenter sdl");
    EXPECT_EQ(run.Status, kExitFatal) << run.Output;
    EXPECT_NE(run.Output.find("vek: no window"), std::string::npos) << run.Output;
}

TEST_F(DeveloperRun, WaitInputTellsAnErrorBoxFromAField)
{
    WriteSystemProgram("VMV||oops\r\n");
    VekTest::VekProcess& vek = StartVek();
    const ToolRun run = Veksim("wait-input --timeout 60");
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_NE(run.Output.find("error box \"VEK syntax error\""), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("<VMV>||<oops>"), std::string::npos) << run.Output;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(DeveloperRun, WaitTimerAnswersOnceTheScriptWaitsSoNoAdvanceIsLost)
{
    WriteSystemProgram("FDF|FI|||||;|0|0\r\nTWT|5000\r\nFWR|FI|F|after\r\nFCL|FI\r\n");
    VekTest::VekProcess& vek = StartVek();
    // Sent at once: the command waits for the runtime to start, then for
    // the wait; the advance that follows always finds the timer running.
    const ToolRun waited = Vekctl("wait-timer");
    EXPECT_EQ(waited.Status, 0) << waited.Output;
    EXPECT_EQ(waited.Output, "5000\n");
    EXPECT_EQ(Vekctl("advance 5000").Status, 0);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/FI.dat"), "after\r\n");
}

TEST_F(DeveloperRun, BothKeyNameSchemesWorkInBothTools)
{
    // A key wait for Enter, twice: once pressed by vekctl with the terminal's
    // name, once by veksim with the virtual-key name.
    WriteSystemProgram("BKP|EN|k1|EN|k1\r\nBLB|k1\r\nBKP|EN|k2|EN|k2\r\nBLB|k2\r\n");
    VekTest::VekProcess& vek = StartVek();
    ASSERT_EQ(Veksim("wait-input --timeout 60").Status, 0);
    EXPECT_EQ(Vekctl("key EN").Status, 0);
    ASSERT_EQ(Veksim("wait-input --timeout 60").Status, 0);
    EXPECT_EQ(Veksim("key RETURN").Status, 0);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(Vekctl("key NOSUCHKEY").Status, 1);
}

TEST_F(DeveloperRun, AGoodReadBeepStillSoundingDoesNotHoldTheShutdownOnTheManualClock)
{
    WriteSystemProgram("ZCE|SCAN|\\Windows\\VekScanSBL.dll\r\nDBI|5|1|1|15|3|||A4||3\r\nBKP|EN|k2|EN|k2\r\nBLB|k2\r\n");
    WriteFile("terminal.ini", "[Power]\r\nAcOnline=0\r\n");
    VekTest::VekProcess& vek = StartVek();
    ASSERT_EQ(Veksim("wait-input --timeout 60").Status, 0);
    ASSERT_EQ(Veksim("scan EAN13 4006381333931").Status, 0);
    ASSERT_EQ(Veksim("wait-input --timeout 60").Status, 0);
    // The tone has begun; the clock never moves, so it never ends by itself.
    const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
    while (Veksim("status").Output.find("last 3000 Hz") == std::string::npos
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Veksim("key EN").Status, 0);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

} // namespace
