// The runtime controller port of a running `vek`: each command over TCP as
// another program of the terminal sends it, and what it does to the script.
#include "VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ControllerPort : public VekTest::VekProgramFixture {
protected:
    // One command on one connection; the reply ("" when none came).
    std::string Command(const std::string& text)
    {
        auto socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        if (!socket->Connect("127.0.0.1", m_controllerPort, 30000).Ok())
            return "(no connection)";
        EXPECT_TRUE(socket->SendAll(text.data(), text.size()).Ok());
        std::string reply;
        char buffer[64];
        for (;;) {
            auto received = socket->Receive(buffer, sizeof buffer, 30000);
            if (!received.Ok() || received.Value() == 0)
                break;
            reply.append(buffer, received.Value());
        }
        return reply;
    }

    // Starts a script that waits in an error box, so the script is alive.
    void StartWaitingScript()
    {
        WriteSystemProgram("VMV||waiting\r\nVMV||second\r\n");
        StartVek();
        ASSERT_NE(WaitForDump("<waiting>").find("<waiting>"), std::string::npos);
    }
};

TEST_F(ControllerPort, UnknownCommandsAndLineEndsAreAnsweredOkWithoutEffect)
{
    StartWaitingScript();
    for (const char* command : {"STOP\r\n", "HELLO", "stop "})
        EXPECT_EQ(Command(command), "OK") << command;
    EXPECT_TRUE(m_vek->IsRunning());
    EXPECT_NE(Control("dump").find("<waiting>"), std::string::npos);
}

TEST_F(ControllerPort, GetIdleTimerTellsTheMillisecondsSinceTheLastLine)
{
    StartWaitingScript();
    EXPECT_EQ(Command("GETIDLETIMER"), "OK|0"); // the manual clock has not moved since the line ran
    EXPECT_EQ(Control("advance 1234"), "OK\n");
    EXPECT_EQ(Command("getidletimer"), "OK|1234");
}

TEST_F(ControllerPort, StopInAnyCaseEndsTheRuntime)
{
    StartWaitingScript();
    EXPECT_EQ(Command("sToP"), "OK");
    // The quit ends the loop; the box the interpreter thread shows goes with
    // its time-out (the thread is joined at shutdown).
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
    EXPECT_TRUE(Exists("Program Files/VEK/Runtime/VEK.cfg"));
}

TEST_F(ControllerPort, PauseShowsTheUpgradeBoxAndRestartRunsTheScriptAgain)
{
    StartWaitingScript();
    EXPECT_EQ(Command("PAUSE"), "OK");
    EXPECT_EQ(Control("advance 15000"), "OK\n"); // the error box goes; the pause is seen
    const std::string paused = WaitForDump("Upgrading... Please wait");
    EXPECT_NE(paused.find("Upgrading... Please wait"), std::string::npos) << paused;
    EXPECT_EQ(Command("RESTART"), "OK");
    EXPECT_EQ(Control("advance 50"), "OK\n"); // the box looks at its closing events every 50 ms
    // The script starts again from its first line.
    const std::string restarted = WaitForDump("<waiting>");
    EXPECT_NE(restarted.find("<waiting>"), std::string::npos) << restarted;
    EXPECT_EQ(restarted.find("Upgrading"), std::string::npos) << restarted;
}

TEST_F(ControllerPort, SetFocusAnswersOk)
{
    StartWaitingScript();
    EXPECT_EQ(Command("SETFOCUS"), "OK");
    EXPECT_TRUE(m_vek->IsRunning());
}

TEST_F(ControllerPort, ARuntimeStartsWhenAnotherProgramHoldsThePort)
{
    auto holder = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    ASSERT_TRUE(holder->Bind("127.0.0.1", m_controllerPort).Ok());
    ASSERT_TRUE(holder->Listen(1).Ok());
    WriteSystemProgram("VMV|A0|1\r\n");
    EXPECT_EQ(StartVek().WaitForExit(), kExitEnded);
}

} // namespace
