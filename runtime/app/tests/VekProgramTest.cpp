// The runtime program end to end: started headless on a temporary terminal
// root with the manual clock, driven through its control channel, its exit
// status, its screen (the window dump) and the files it leaves read back.
#include "VekProcess.h"

#include "app/ExitStatus.h"
#include "shell/CWakeUpNotification.h"

#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/UserNotifications.h"

#include <gtest/gtest.h>

namespace {

using VekTest::VekProgramFixture;

class VekProgram : public VekProgramFixture {
protected:
    // "device.ini" lets a log reader in without a password on a port of the
    // test's own; the port.
    uint16_t ListenForLogReaders()
    {
        const uint16_t port = VekTest::FreeLoopbackPort();
        WriteFile("Program Files/VEK/Runtime/device.ini",
            "[LOG]\r\nListener=" + std::to_string(port) + "\r\nAuthentication=OPEN\r\n");
        return port;
    }

    // What the log reader on port received (connecting first), once it
    // holds text. The logger works in passes on the runtime's clock: the
    // reader moves it on while it waits (a few seconds at most, in steps
    // of 5 ms).
    std::string ReadLogUntil(uint16_t port, const std::string& text)
    {
        for (int step = 0; step < 1000 && m_logReceived.find(text) == std::string::npos; ++step) {
            EXPECT_EQ(Control("advance 5"), "OK\n");
            if (!m_logReader) {
                auto socket = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
                if (socket && socket.Value()->Connect("127.0.0.1", port))
                    m_logReader = std::move(socket.Value());
                continue;
            }
            const auto ready = m_logReader->PollReadable(20);
            if (!ready || !ready.Value())
                continue;
            char bytes[4096];
            const auto got = m_logReader->Receive(bytes, sizeof bytes, 0);
            if (!got || got.Value() == 0) {
                ADD_FAILURE() << "the logger closed the reader: " << m_logReceived;
                break;
            }
            m_logReceived.append(bytes, got.Value());
        }
        return m_logReceived;
    }

    std::unique_ptr<Platform::Socket> m_logReader;
    std::string m_logReceived;
};

TEST_F(VekProgram, RunsItsScriptToTheEndOnAFreshRootAndExitsZero)
{
    WriteSystemProgram("VMV|A0|0\r\nBLB|top\r\nBLP|A0|1|<|50|top\r\n");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    // What a fresh root gets: the project and runtime folders, the settings
    // record written at shutdown, the error-message log's folder.
    EXPECT_TRUE(Exists("Program Files/VEK/Projects/Default"));
    EXPECT_TRUE(Exists("Program Files/VEK/log"));
    const std::string settings = ReadFile("Program Files/VEK/Runtime/VEK.cfg");
    ASSERT_EQ(settings.size(), 640u);
    EXPECT_EQ(settings.substr(0, 7), "VEKCONF");
    EXPECT_FALSE(Exists(".vekrun/vek.control")); // the channel is gone with the program
}

TEST_F(VekProgram, AScriptErrorShowsItsTokensAndTheScriptGoesOn)
{
    WriteSystemProgram("VMV||first\r\nVMV|A0|\r\nVMV|12345678|x\r\n");
    VekTest::VekProcess& vek = StartVek();
    // The box is whole once its button has the focus (the thread that shows
    // it makes the window first, then its buttons).
    const std::string button = "class=\"Button\" id=1011 rect=86,87,114,113 visible enabled focus text=\"OK\"";
    std::string dump = WaitForDump(button);
    EXPECT_NE(dump.find("class=\"CVekMessageBox\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("<VMV>||<first>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("icon=stop timeout=15000 sound=on"), std::string::npos) << dump;
    EXPECT_NE(dump.find(button), std::string::npos) << dump;

    // The box closes itself after 15 s; the script goes on to its next
    // error, then ends.
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    dump = WaitForDump("<12345678>");
    EXPECT_NE(dump.find("<VMV>|<12345678>|<x>"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, AnInstructionsErrorOnTheWindowsThreadIsShownAndTheScriptGoesOn)
{
    // The display instructions run on the user-interface thread: their
    // errors come back to the script's thread and are shown the same way.
    WriteSystemProgram("DST|xyz|1|1|10|3|||before\r\nDST|2|1|1|10|3|||after\r\nTWT|30000\r\n");
    VekTest::VekProcess& vek = StartVek();
    std::string dump = WaitForDump("VEK syntax error");
    EXPECT_NE(dump.find("Invalid parameter #1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("<DST>|<xyz>|<1>|<1>|<10>|<3>|||<before>"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("text=\"before\""), std::string::npos) << dump; // nothing was built
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    // The clock moves on once the script waits: the wait's timer starts
    // from the clock as the wait begins.
    // The wait shows the form's windows as it begins: the dump may hold the
    // wait a moment before the text.
    dump = WaitForDump("wait-timer=30000");
    EXPECT_NE(dump.find("wait-timer=30000"), std::string::npos) << dump;
    dump = WaitForDump("text=\"after\"");
    EXPECT_NE(dump.find("text=\"after\""), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 30000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, TheOkKeyClosesTheErrorBoxBeforeItsTimeOut)
{
    WriteSystemProgram("VMV||first\r\n");
    VekTest::VekProcess& vek = StartVek();
    WaitForDump("focus text=\"OK\""); // the box is whole: its button takes the key
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, TheWaitInstructionWaitsOnTheMainWindowsTimer)
{
    // A long wait is the main window's timer on the runtime's clock: the
    // script goes on only once the clock has moved past it.
    WriteSystemProgram("TWT|5000\r\nVMV||after the wait\r\n");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_NE(WaitForDump("wait-timer=5000").find("wait-timer=5000"), std::string::npos);
    EXPECT_EQ(Control("advance 4999"), "OK\n");
    EXPECT_EQ(Control("dump").find("after the wait"), std::string::npos);
    EXPECT_EQ(Control("advance 1"), "OK\n");
    EXPECT_NE(WaitForDump("after the wait").find("<after the wait>"), std::string::npos);
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, AMissingSystemProgramIsAFatalErrorThatEndsAHeadlessRunAtOnce)
{
    // Headless, nobody would close the fatal box: it goes to stderr (and the
    // messages' log) and the run ends without waiting for its time-out.
    WriteFile("Program Files/VEK/System/readme.txt", "no start program here");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitFatal);
    EXPECT_NE(StderrText().find("vek: Fatal Error\n  Missing component: system.sys\n"), std::string::npos)
        << StderrText();
    EXPECT_NE(ReadFile("Program Files/VEK/log/VekError001.log").find("Missing component: system.sys"),
        std::string::npos);
}

TEST_F(VekProgram, AMissingHardwareLibraryIsAFatalError)
{
    WriteSystemProgram("VMV|A0|1\r\n");
    VekTest::VekProcess& vek = StartVek(ProgramFolderWithout({"VekHAL.so"}));
    EXPECT_EQ(vek.WaitForExit(), kExitFatal);
    EXPECT_NE(StderrText().find("Missing component: VekHAL.dll"), std::string::npos) << StderrText();
    EXPECT_FALSE(Exists("Program Files/VEK/Runtime/VEK.cfg")); // no interpreter was made
}

TEST_F(VekProgram, ASecondRuntimeOnTheSameRootExitsAtOnce)
{
    WriteSystemProgram("VMV||wait here\r\n");
    StartVek();
    WaitForDump("VEK syntax error"); // the first one runs and waits in its box

    VekTest::VekProcess second;
    second.Start(VekTest::ProgramFolder() / "vek", {"--root", m_root.string(), "--presenter", "headless"},
        VekTest::FreeLoopbackPort(), StderrFile());
    EXPECT_EQ(second.WaitForExit(), kExitAlreadyRunning);
    EXPECT_NE(StderrText().find("vek: another runtime runs on the terminal root"), std::string::npos)
        << StderrText();
    EXPECT_NE(Control("dump").find("VEK syntax error"), std::string::npos); // the first one is untouched

    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, TheRuntimeHoldsTheWakeUpNotificationWhileItRuns)
{
    WriteSystemProgram("VMV||wait here\r\n");
    VekTest::VekProcess& vek = StartVek();
    WaitForDump("VEK syntax error");

    // The test reads the terminal's notifications as any program of it does.
    const VekTest::fs::path previousRoot = Platform::GetTerminalRoot();
    Platform::SetTerminalRoot(m_root);
    auto ours = [] {
        auto notifications = Platform::GetUserNotifications();
        EXPECT_TRUE(notifications.Ok());
        size_t count = 0;
        for (const auto& notification : notifications.Value())
            count += notification.Application == CWakeUpNotification::kApplication ? 1 : 0;
        return count;
    };
    EXPECT_EQ(ours(), 1u);
    // A wake-up reaches the runtime's event, and it runs on.
    EXPECT_EQ(Platform::SignalNotificationEvent(Platform::kNotificationEventWakeUp), 1u);
    EXPECT_NE(Control("dump").find("VEK syntax error"), std::string::npos);

    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ours(), 0u);
    EXPECT_EQ(Platform::SignalNotificationEvent(Platform::kNotificationEventWakeUp), 0u);
    Platform::SetTerminalRoot(previousRoot);
}

TEST_F(VekProgram, ALogReaderGetsTheComponentVersionsAndPlatformValues)
{
    const uint16_t port = ListenForLogReaders();
    WriteSystemProgram("TWT|60000\r\n");
    VekTest::VekProcess& vek = StartVek();
    WaitForDump("wait-timer=60000");

    const std::string received = ReadLogUntil(port, "OEM_PLATFORM");
    const std::string versions[] = {"\tVER\tEXE\tvek\t3.30.35-142/4 w5\r\n", "\tVER\tHAL\tVekHAL.dll\t",
        "\tVER\tRES\tVekRes.dll\t3.30.02-003 w5\r\n", "\tVER\tSCRIPT\tVekCEScript.dll\t", "\tINF\tVEK_PLATFORM\t",
        "\tINF\tOEM_PLATFORM\t"};
    for (const std::string& line : versions)
        EXPECT_NE(received.find(line), std::string::npos) << line << " in\n" << received;
    // The terminal information library names the platforms: no "?" there.
    EXPECT_EQ(received.find("\tVEK_PLATFORM\t?\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("\tOEM_PLATFORM\t?\r\n"), std::string::npos) << received;

    m_logReader.reset();
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, AScriptErrorIsLoggedWithItsTagAndTheScriptGoesOn)
{
    const uint16_t port = ListenForLogReaders();
    WriteSystemProgram("TWT|60000\r\nVMV||first\r\nTWT|60000\r\n");
    VekTest::VekProcess& vek = StartVek();
    WaitForDump("wait-timer=60000");
    (void)ReadLogUntil(port, "OEM_PLATFORM"); // the reader is in: what follows is logged to it

    EXPECT_EQ(Control("advance 60000"), "OK\n");
    const std::string dump = WaitForDump("VEK syntax error");
    EXPECT_NE(dump.find("<VMV>||<first>"), std::string::npos) << dump;
    const std::string received = ReadLogUntil(port, "\tERR\t");
    EXPECT_NE(received.find("\tERR\tInvalid parameter #1 in pgm system.sys, line 2\r"), std::string::npos)
        << received;

    // After the box's 15 s the script goes on to its next line.
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_NE(WaitForDump("wait-timer=60000").find("wait-timer=60000"), std::string::npos);
    m_logReader.reset();
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

TEST_F(VekProgram, ACommandLineNamesTheBaseFolderInLowerCaseWithoutBlanks)
{
    // The application of that base folder runs and keeps its data there.
    WriteFile("Apps/MyVek/System/system.sys", "FDF|FI|||||;|0|0\r\nFWR|FI|F|here\r\nFCL|FI\r\n");
    EXPECT_EQ(StartVek({}, {"  \\Apps\\MyVek\\ "}).WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Apps/MyVek/Projects/Default/FI.dat"), "here\r\n");
    EXPECT_TRUE(Exists("Apps/MyVek/Runtime/VEK.cfg"));
    EXPECT_FALSE(Exists("Program Files/VEK/Projects/Default"));

    // A base folder that does not exist is refused; made on request (in
    // lower case), without its start program the runtime ends at once.
    EXPECT_EQ(StartVek({}, {"\\New\\Place\\"}).WaitForExit(), kExitBadCommandLine);
    EXPECT_NE(StderrText().find("holds no \"\\new\\place\\\""), std::string::npos) << StderrText();
    EXPECT_FALSE(Exists("new"));
    VekTest::VekProcess& fresh = StartVek({}, {"--create", "\\New\\Place\\"});
    EXPECT_EQ(fresh.WaitForExit(), kExitFatal);
    EXPECT_TRUE(Exists("new/place/Projects/Default"));
    EXPECT_FALSE(Exists("New"));
}

TEST_F(VekProgram, CommandLineMistakesAndHelp)
{
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
    };
    const Case cases[] = {
        {{"--help"}, kExitEnded},
        {{"--presenter", "vga"}, kExitBadCommandLine},
        {{"--root"}, kExitBadCommandLine},
        {{"--frobnicate"}, kExitBadCommandLine},
        {{"--root", "/nonexistent/vek/root"}, kExitBadCommandLine},
    };
    for (const Case& c : cases) {
        VekTest::VekProcess vek;
        vek.Start(VekTest::ProgramFolder() / "vek", c.Arguments, m_controllerPort);
        EXPECT_EQ(vek.WaitForExit(), c.Status) << c.Arguments[0];
    }
}

} // namespace
