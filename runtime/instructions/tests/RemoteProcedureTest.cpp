// CRP and the RPC text server through the interpreter: a script stops at
// "CRP|S|port" while a peer of the test's own, over TCP loopback, reads and
// sets its variables, calls its procedures, runs lines, sets the clock and
// finally ends the server with "EXIT", after which the script goes on at the
// next line with variable 99 holding the exit code.
#include "MathTimerFixture.h"
#include "RpcPeer.h"

#include "app/tests/VekProcess.h"

#include "foundation/CVekTime.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;
using VekTest::RpcPeer;

class RemoteProcedure : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        m_port = VekTest::FreeLoopbackPort();
        m_clockOffsetMs = Platform::GetLocalTimeOffsetMs();
    }
    void TearDown() override
    {
        InstructionScriptFixture::TearDown();
        Platform::SetLocalTimeOffsetMs(m_clockOffsetMs); // SETTIME moved the terminal's clock
    }

    // A script that serves on the test's port between two lines: B8 shows
    // whether the script went past CRP too early, B9 holds 99 afterwards.
    void StartServer()
    {
        Start("VMV|B8|before\r\nCRP|S|" + std::to_string(m_port) + "\r\nVMV|B9|&99\r\nVMV|B8|after\r\n");
        ASSERT_TRUE(m_peer.Connect(m_port));
    }

    // Sends the lines of cases (line, reply) in one packet and expects their
    // replies, in order.
    void ExpectReplies(const std::vector<std::pair<std::string, std::string>>& cases)
    {
        std::string packet;
        for (const auto& [line, reply] : cases)
            packet += line + "\r\n";
        m_peer.Send(packet);
        for (const auto& [line, reply] : cases)
            EXPECT_EQ(m_peer.ReadLine(), reply) << line;
    }

    // EXIT: no reply, the connection closes, the script runs to its end.
    void Exit(const std::string& line)
    {
        m_peer.Send(line + "\r\n");
        EXPECT_TRUE(m_peer.WaitForClose());
        ASSERT_TRUE(RunToEnd());
    }

    uint16_t m_port = 0;
    int64_t m_clockOffsetMs = 0;
    RpcPeer m_peer;
};

TEST_F(RemoteProcedure, MalformedLinesAndImmediateCommandsAreAnsweredInOrder)
{
    StartServer();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12|STATUS", "???|INVALID MESSAGE ID"},
        {"1x2|STATUS|1", "???|INVALID MESSAGE ID"},
        {"", "???|INVALID MESSAGE ID"},
        {"003|HELLO", "003|INVALID COMMAND"},
        {"004", "004|INVALID COMMAND"},
        {"005|STATUS|1", "005|READY"},
        {"006|STATUS|7", "006|INVALID STATUS REQUEST"},
        {"007|STATUS", "007|"}, // the runtime's version text: the test shell has none
        {"008|STATUSX|1", "008|READY"}, // a word that begins with the command counts as it
        {"009|CANCEL", "009|CANCELED"},
    };
    ExpectReplies(cases);
    // Bounded lines: one past the longest line is refused by its id; a line
    // that fills the whole receive buffer without a line end is refused once,
    // at its end, here for want of an id.
    EXPECT_EQ(m_peer.Ask("011|STATUS|" + std::string(1100, 'x')), "011|INVALID COMMAND");
    m_peer.Send(std::string(20000, 'x'));
    EXPECT_EQ(m_peer.Ask("012|STATUS|1"), "???|INVALID MESSAGE ID");
    EXPECT_EQ(m_peer.Ask("013|STATUS|1"), "013|READY");
    EXPECT_EQ(Variable("B8"), "before") << "the script waits while the server runs";
    Exit("014|EXIT");
    EXPECT_EQ(Variable("B9"), "0") << "EXIT without a code";
    EXPECT_EQ(Variable("B8"), "after");
}

TEST_F(RemoteProcedure, QueuedRequestsThatCannotRunAreRefused)
{
    const std::string clock = CVekTime::GetCurrentTime().Format("%Y%M%D%H%N%S");
    StartServer();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"001|GETVAR|a0", "001|INVALID VARIABLE"},
        {"002|GETVAR|AB", "002|INVALID VARIABLE"},
        {"003|GETVAR", "003|INVALID VARIABLE"},
        {"004|SETVAR|A0", "004|INVALID VARIABLE"},
        {"005|SETVAR|x0|1", "005|INVALID VARIABLE"},
        {"006|SETTIME|2031061508", "006|INVALID TIME PARAMETER"},
        {"007|SETTIME", "007|INVALID TIME PARAMETER"},
        {"008|CALL", "008|INVALID CALL REQUEST"},
        {"009|CALL||x", "009|INVALID CALL REQUEST"},
        {"010|CALL|nosuch|x|1", "010|MISSING PROCEDURE"},
    };
    ExpectReplies(cases);
    EXPECT_EQ(CVekTime::GetCurrentTime().Format("%Y%M%D%H%N%S"), clock) << "a refused SETTIME leaves the clock";
    Exit("011|EXIT|");
    EXPECT_EQ(Variable("B9"), "0");
}

TEST_F(RemoteProcedure, APeerSetsReadsCallsRunsAndSetsTheClock)
{
    MakeProgram("count.vek", "BPP|N|a0\r\nBPX|&a0|two|r1\r\n");
    MakeProgram("echo.vek", "BPP|F|a0|\r\nBPX|ok||&a0|last\r\n");
    StartServer();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"001|SETVAR|A1|hello", "001|hello"},
        {"002|SETVAR|A2|a\\7Cb\\5C", "002|a\\7Cb\\5C"}, // values travel escaped both ways
        {"003|GETVAR|A2", "003|a\\7Cb\\5C"},
        {"004|GETVAR|A1", "004|hello"},
        // The field after the name is not passed: one argument, then none.
        {"005|CALL|count|x|5", "005|000001|two|r1"},
        {"006|CALL|count|5", "006|000000|two|r1"},
        {"007|CALL|echo|x|a\\7Cb", "007|ok||a\\7Cb|last"},
        {"008|RUN|VMV|A3|one\x1BVMV|A4|two", "008|0"},
        {"009|GETVAR|A4", "009|two"},
        {"010|SETTIME|20310615081530", "010|20310615081530"},
    };
    ExpectReplies(cases);
    EXPECT_EQ(m_peer.Ask("011|STATUS|1"), "011|READY") << "no job runs";
    Exit("012|EXIT|7");
    EXPECT_EQ(Variable("B9"), "7");
    EXPECT_EQ(Variable("A1"), "hello");
    EXPECT_EQ(Variable("A3"), "one");
    EXPECT_EQ(CVekTime::GetCurrentTime().Format("%Y%M%D%H%N"), "203106150815");
    EXPECT_TRUE(m_interpreter->GetCallStack().IsEmpty()) << "every job's frame was popped";
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
}

TEST_F(RemoteProcedure, ACancelDuringACallIsAnsweredBeforeTheCall)
{
    MakeProgram("slow.vek", "VMV|C0|in\r\nTWT|5000\r\nVMV|C1|after\r\nBPX|late\r\n");
    StartServer();
    m_peer.Send("001|CALL|slow|x\r\n");
    // The procedure waits for a clock the test never moves; STATUS is asked
    // once it waits (its wait timer is set).
    ASSERT_TRUE(ServeUntil([this] { return m_shell.WaitTimersSet() > 0; }));
    std::string status;
    for (int i = 0; i < 10000 && status != "002|RUNNING PROCEDURE (file:slow.vek line:2)"; ++i)
        status = m_peer.Ask("002|STATUS|1");
    EXPECT_EQ(status, "002|RUNNING PROCEDURE (file:slow.vek line:2)");
    EXPECT_EQ(m_peer.Ask("003|CANCEL"), "003|CANCELED");
    EXPECT_EQ(m_peer.ReadLine(), "001|000000|") << "the cancelled call's reply comes after";
    EXPECT_EQ(m_peer.Ask("004|STATUS|1"), "004|READY");
    Exit("005|EXIT|2");
    EXPECT_EQ(Variable("B9"), "2");
    EXPECT_EQ(Variable("C0"), "in");
    EXPECT_NE(Variable("C1"), "after");
}

TEST_F(RemoteProcedure, APeerCanConnectAgainAndANewOneReplacesTheOld)
{
    StartServer();
    EXPECT_EQ(m_peer.Ask("001|SETVAR|A1|first"), "001|first");
    m_peer.Close();
    RpcPeer second;
    ASSERT_TRUE(second.Connect(m_port));
    EXPECT_EQ(second.Ask("002|GETVAR|A1"), "002|first");
    RpcPeer third;
    ASSERT_TRUE(third.Connect(m_port));
    EXPECT_EQ(third.Ask("003|GETVAR|A1"), "003|first");
    EXPECT_TRUE(second.WaitForClose()) << "the new connection replaced the old one";
    third.Send("004|EXIT|5\r\n");
    EXPECT_TRUE(third.WaitForClose());
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("B9"), "5");
}

TEST_F(RemoteProcedure, TheClientModeConnectsToItsHost)
{
    const uint16_t port = m_peer.Listen();
    ASSERT_NE(port, 0);
    Start("CRP|C|127.0.0.1|" + std::to_string(port) + "\r\nVMV|B9|&99\r\n");
    ASSERT_TRUE(m_peer.Accept());
    EXPECT_EQ(m_peer.Ask("001|SETVAR|A1|from host"), "001|from host");
    Exit("002|EXIT|3");
    EXPECT_EQ(Variable("B9"), "3");
    EXPECT_EQ(Variable("A1"), "from host");
}

TEST_F(RemoteProcedure, AFirstArgumentOtherThanSOrCIsABadParameter)
{
    Start("CRP|X|2010\r\nVMV|A0|went on\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "went on");
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Invalid parameter #1"});
}

// The runtime may end while a server runs and while its job waits: the
// interpreter's end stops and joins every thread of the server.
TEST_F(RemoteProcedure, TheRuntimesEndStopsARunningServer)
{
    MakeProgram("slow.vek", "TWT|5000\r\nBPX\r\n");
    StartServer();
    EXPECT_EQ(m_peer.Ask("001|SETVAR|A1|x"), "001|x");
    m_peer.Send("002|CALL|slow|x\r\n");
    ASSERT_TRUE(ServeUntil([this] { return m_shell.WaitTimersSet() > 0; }));
    std::string status;
    for (int i = 0; i < 10000 && status.find("RUNNING PROCEDURE") == std::string::npos; ++i)
        status = m_peer.Ask("003|STATUS|1");
    m_interpreter->Stop();
    m_interpreter.reset();
    EXPECT_TRUE(m_peer.WaitForClose());
}

} // namespace
