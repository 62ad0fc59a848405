// The power variables read the simulated terminal: its profile, and what
// veksim's battery and ac commands set since; an edit of the profile counts
// at once.
#include "InterpreterFixture.h"

#include "interpreter/TVekDynamicVariables.h"

#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PowerVariables : public VekTest::InterpreterFixture {
protected:
    // Runs veksim on this test's terminal; its exit status.
    int Simulate(const std::string& command)
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        const std::string tool = (folder ? std::filesystem::path(folder) : Platform::GetProgramFolder()) / "veksim";
        const int status = std::system((tool + " --root '" + Platform::GetTerminalRoot().string() + "' " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Battery percentage (16), battery status (35) and power source (33), as
    // a script reads them.
    std::string RunScriptReadingPower()
    {
        MakeSystemProgram("VMV|A0|&16|A1|&35|A2|&33\r\n");
        StartInterpreter();
        EXPECT_TRUE(m_shell.RunUntilQuit());
        return Variable("A0") + " " + Variable("A1") + " " + Variable("A2");
    }

    // The same three, each read through a variable made for the number.
    static std::string ReadPower()
    {
        std::string power;
        for (uint32_t number : { 16u, 35u, 33u }) {
            auto variable = TVekDynamicVariables::Get().CreateDynamicVariable(number);
            power += (power.empty() ? "" : " ") + (variable ? variable->GetText() : std::string("(none)"));
        }
        return power;
    }
};

TEST_F(PowerVariables, ComeFromTheProfileAndTheSimulator)
{
    MakeFile("terminal.ini", "[Power]\nBatteryPercent=50\nAcOnline=0\n");
    EXPECT_EQ(RunScriptReadingPower(), "50 3 0"); // between low and high: status 3

    const struct {
        const char* Commands; // veksim commands, ";"-separated, or a profile text after "profile:"
        const char* Power;    // "percentage status source"
    } cases[] = {
        { "battery 20", "20 1 0" },            // low
        { "battery 3", "3 2 0" },              // critical: a test injects a low battery
        { "battery 90", "90 0 0" },            // high
        { "ac on;battery 20", "100 3 1" },     // on mains, charging
        { "battery 100", "100 0 1" },          // on mains, full
        { "ac off;battery 30", "30 1 0" },
        { "profile:[Power]\nBatteryPercent=40\nAcOnline=0\n", "40 3 0" }, // the edit counts at once
        { "battery 4", "4 2 0" },
        { "profile:[Power]\nBatteryPercent=40\nAcOnline=0\n[Wlan]\nQuality=3\n", "4 2 0" }, // power left alone
    };
    for (const auto& c : cases) {
        const std::string commands = c.Commands;
        if (commands.rfind("profile:", 0) == 0) {
            MakeFile("terminal.ini", commands.substr(8));
        } else {
            size_t start = 0;
            while (start <= commands.size()) {
                const size_t end = std::min(commands.find(';', start), commands.size());
                ASSERT_EQ(Simulate(commands.substr(start, end - start)), 0) << commands;
                start = end + 1;
            }
        }
        EXPECT_EQ(ReadPower(), c.Power) << commands;
    }
}

} // namespace
