// The RPC text server against a peer that does not play by its rules, and its
// jobs against the other threads that post statements: a line longer than
// the receive buffer is refused whole (no tail of it runs as a command), a
// command that finds the queue full is answered, and a job is set up on the
// interpreter thread, so that a hot key's statement never runs in the middle.
#include "MathTimerFixture.h"
#include "RpcPeer.h"

#include "app/tests/VekProcess.h"

#include "comms/TVekRPC.h"
#include "interpreter/RunHotKeyCommand.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;
using VekTest::RpcPeer;

class RemoteProcedureRobustness : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        m_port = VekTest::FreeLoopbackPort();
    }

    // A script that serves on the test's port; B9 holds 99 afterwards.
    void StartServer()
    {
        Start("CRP|S|" + std::to_string(m_port) + "\r\nVMV|B9|&99\r\n");
        ASSERT_TRUE(m_peer.Connect(m_port));
    }

    // EXIT: no reply, the connection closes, the script runs to its end.
    void Exit(const std::string& line)
    {
        m_peer.Send(line + "\r\n");
        EXPECT_TRUE(m_peer.WaitForClose());
        ASSERT_TRUE(RunToEnd());
    }

    uint16_t m_port = 0;
    RpcPeer m_peer;
};

TEST_F(RemoteProcedureRobustness, ALineLongerThanTheReceiveBufferIsRefusedWholeAndNoPartOfItRuns)
{
    constexpr size_t kBuffer = TVekRPC::kReceiveBufferBytes;
    struct Case {
        std::string Line;
        std::string Reply;
    };
    const std::vector<Case> cases = {
        // The buffer fills exactly where a command of its own would begin.
        { "001|STATUS|" + std::string(kBuffer - 11, 'x') + "002|RUN|VMV|A1|smuggled", "001|INVALID COMMAND" },
        { std::string(kBuffer, 'y') + "003|SETVAR|A2|smuggled", "???|INVALID MESSAGE ID" },
        // Three buffers and more: one refusal, by the id the line began with.
        { "004|RUN|" + std::string(3 * kBuffer, 'z') + "\x1BVMV|A3|smuggled", "004|INVALID COMMAND" },
        // The line after one passed over is read as usual.
        { "005|STATUS|1", "005|READY" },
    };
    StartServer();
    std::string packet;
    for (const Case& c : cases)
        packet += c.Line + "\r\n";
    m_peer.Send(packet);
    for (const Case& c : cases)
        EXPECT_EQ(m_peer.ReadLine(), c.Reply) << c.Line.substr(0, 20);
    EXPECT_EQ(m_peer.Ask("006|GETVAR|A1"), "006|");
    EXPECT_EQ(m_peer.Ask("007|GETVAR|A2"), "007|");
    EXPECT_EQ(m_peer.Ask("008|GETVAR|A3"), "008|");
    Exit("009|EXIT");
    EXPECT_EQ(Variable("A1"), "");
    EXPECT_EQ(Variable("A2"), "");
    EXPECT_EQ(Variable("B9"), "0");
}

TEST_F(RemoteProcedureRobustness, ACommandThatFindsTheQueueFullIsAnsweredSo)
{
    MakeProgram("slow.vek", "TWT|5000\r\nBPX\r\n");
    StartServer();
    m_peer.Send("001|CALL|slow|x\r\n");
    // The procedure waits for a clock the test never moves: the executor
    // holds the call, and the queue is empty.
    ASSERT_TRUE(ServeUntil([this] { return m_shell.WaitTimersSet() > 0; }));
    std::string packet;
    for (size_t i = 0; i <= TVekRPC::kMaxQueuedLines; ++i)
        packet += std::to_string(100 + i) + "|GETVAR|A1\r\n";
    packet += "999|STATUS\r\n";
    m_peer.Send(packet);
    EXPECT_EQ(m_peer.ReadLine(), std::to_string(100 + TVekRPC::kMaxQueuedLines) + "|QUEUE FULL");
    EXPECT_EQ(m_peer.ReadLine(), "999|") << "answered at once, after the refusal";
    EXPECT_EQ(m_peer.Ask("002|CANCEL"), "002|CANCELED");
    EXPECT_EQ(m_peer.ReadLine(), "001|000000|");
    Exit("003|EXIT");
}

// The job's start shows the "Stack Overflow" box when the script serves with
// a full call stack: the box tells on which thread the start runs. Were it
// another thread than the interpreter's, the interpreter would be free to run
// a statement posted meanwhile, in the middle of the job's changes.
TEST_F(RemoteProcedureRobustness, AJobStartsOnTheInterpreterThreadWhereNoPostedStatementCutsIn)
{
    MakeProgram("deep.vek",
        "VEV|A1|&A1+1\r\nBIF|&A1|<|500|+1|serve\r\nBSR|1|deep\r\nBLB|serve\r\nCRP|S|" + std::to_string(m_port)
            + "\r\n");
    MakeProgram("any.vek", "BPX\r\n");
    std::atomic<int> boxes { 0 };
    std::atomic<bool> onInterpreterThread { false };
    std::atomic<bool> statementCutIn { false };
    m_shell.m_onBox = [&](std::wstring_view text) {
        if (text != L"Stack Overflow")
            return;
        onInterpreterThread = Platform::GetCurrentThreadId() == m_interpreter->GetThreadId();
        if (!onInterpreterThread) {
            (void)RunHotKeyCommand(*m_interpreter, "VMV|C9|cut in", false);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::string value;
            while (!statementCutIn && std::chrono::steady_clock::now() < deadline) {
                statementCutIn = m_interpreter->GetVariables().GetShared("C9", value) && value == "cut in";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ++boxes;
    };
    // The first run fills the stack and serves; the start program restarted
    // by the overflow sees A0 set and ends.
    Start("BIF|&A0|=|1|done|+1\r\nVMV|A0|1\r\nBRM|deep\r\nBLB|done\r\nVMV|A2|restarted\r\n");
    ASSERT_TRUE(m_peer.Connect(m_port));
    EXPECT_EQ(m_peer.Ask("001|CALL|any|x"), "001||") << "answered with variables 90 and 91";
    ASSERT_EQ(boxes.load(), 1);
    EXPECT_TRUE(onInterpreterThread);
    EXPECT_FALSE(statementCutIn) << "a hot key's statement ran while the job was being set up";
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A2"), "restarted");
    EXPECT_EQ(Variable("A1"), "500");
}

} // namespace
