// The runtime controller port of a running `vek`: each command over TCP as
// another program of the terminal sends it, and what it does to the script.
#include "VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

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

    // veksim on the test's terminal root: its output, and its exit status
    // after the output's last line ("status N").
    std::string Veksim(const std::string& arguments)
    {
        const std::string command = "'" + (VekTest::ProgramFolder() / "veksim").string() + "' --root '" +
                                    m_root.string() + "' " + arguments + " 2>&1; echo status $?";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                output += buffer;
            (void)::pclose(pipe);
        }
        return output;
    }

    // Waits for the end of the runtime while its clock moves on in steps of
    // 100 ms (a good-read beep plays on that clock, and the shutdown waits
    // for it); the exit status.
    std::optional<int> WaitForExitAdvancing()
    {
        // The control channel answers until the runtime has shut down.
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        while (RuntimeControlClient::Send(m_root, "advance 100") == "OK\n" &&
               std::chrono::steady_clock::now() < deadline) {
        }
        return m_vek->WaitForExit();
    }

    // A form field that reads the scanner into A1, between two lines that
    // write A1 to a data file.
    void StartWaitingField()
    {
        WriteSystemProgram("FDF|FI|||||;|0|0\r\n"
                           "FWR|FI|F|start;&A1\r\n"
                           "ZCE|SCAN|\\Windows\\VekScanSBL.dll\r\n"
                           "DBI|3|1|1|15|3|||A1||3\r\n"
                           "FWR|FI|F|after;&A1\r\n"
                           "FCL|FI\r\n");
        StartVek();
        ASSERT_EQ(Veksim("wait-input --timeout 60"), "status 0\n");
        ASSERT_NE(Veksim("status").find("scanning enabled"), std::string::npos);
        ASSERT_EQ(Control("text 12"), "OK\n"); // typed, never confirmed
    }
    std::string DataFile() const { return ReadFile("Program Files/VEK/Projects/Default/FI.dat"); }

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
    // The quit ends the loop, and the shutdown ends the box the interpreter
    // thread shows: it never waits for the box's time-out on the manual
    // clock.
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

TEST_F(ControllerPort, StopCancelsTheWaitingFieldAndTheScriptEndsThere)
{
    StartWaitingField();
    EXPECT_EQ(Command("STOP"), "OK");
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
    EXPECT_EQ(DataFile(), "start;\r\n"); // neither the typed text nor the line after the field
}

TEST_F(ControllerPort, PauseCancelsTheWaitingFieldSoNothingReachesItUntilTheRestart)
{
    StartWaitingField();
    EXPECT_EQ(Command("PAUSE"), "OK");
    std::string dump = WaitForDump("Upgrading... Please wait");
    // The field no longer waits: it stays on the form as a plain field, its
    // scanner read ended, what was typed kept in it.
    EXPECT_NE(dump.find("screen-object instruction=BI id=5000 x=0 y=32 kind=1 blocking=0 input-begun=0"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("text=\"12\""), std::string::npos) << dump;
    EXPECT_NE(Veksim("status").find("scanning disabled"), std::string::npos);

    // A label scanned during the pause waits in the scanner for the next
    // read instead of filling the cancelled field.
    ASSERT_EQ(Veksim("scan EAN13 4006381333931"), "status 0\n");
    ASSERT_NE(Veksim("status").find("labels queued 1"), std::string::npos) << Control("dump");

    // The restarted script starts at its first line. A1 holds what was typed:
    // a plain field stores what the user changed when it loses the focus
    // (here to the pause box), but the script was never resumed by it. The
    // new field reads the queued label and the script goes on to its end.
    EXPECT_EQ(Command("RESTART"), "OK");
    EXPECT_EQ(WaitForExitAdvancing(), kExitEnded);
    EXPECT_EQ(DataFile(), "start;\r\nstart;12\r\nafter;4006381333931\r\n");
}

TEST_F(ControllerPort, SetFocusLeavesTheWaitingFieldItsFocus)
{
    // The field holds the focus: brought forward, the window leaves it
    // there, so the user's typing still reaches the field.
    WriteSystemProgram("FDF|FI|||||;|0|0\r\nDBI|3|1|1|15|3|||A1||1\r\nFWR|FI|F|after;&A1\r\nFCL|FI\r\n");
    StartVek();
    ASSERT_EQ(Veksim("wait-input --timeout 60"), "status 0\n");
    EXPECT_EQ(Command("SETFOCUS"), "OK");
    const std::string dump = Control("dump");
    EXPECT_NE(dump.find("class=\"Edit\" id=5000 rect=0,1,180,15 visible enabled focus"), std::string::npos) << dump;
    EXPECT_EQ(Veksim("type 34"), "status 0\n");
    EXPECT_EQ(Veksim("key EN"), "status 0\n");
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
    EXPECT_EQ(DataFile(), "after;34\r\n");
}

TEST_F(ControllerPort, SetFocusGivesTheWindowTheFocusNobodyHolds)
{
    WriteSystemProgram("DST|1|1|1|10|3|||Hello\r\nTWT|30000\r\n");
    StartVek();
    const std::string before = WaitForDump("wait-timer=30000");
    EXPECT_EQ(before.find(" focus "), std::string::npos) << before;
    EXPECT_EQ(Command("SETFOCUS"), "OK");
    const std::string after = Control("dump");
    EXPECT_NE(after.find("window class=\"CMainForm\" id=0 rect=0,0,240,320 visible enabled focus"), std::string::npos)
        << after;
    EXPECT_EQ(Control("advance 30000"), "OK\n");
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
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
