// The classic communication instructions run by scripts through the
// interpreter, against a host of the tests' own over TCP loopback: links
// defined in the communication thread's lists, records sent and
// acknowledged, frames received into variables, the link check, server
// mode, connect and disconnect.
#include "MathTimerFixture.h"

#include "comms/tests/ClassicHost.h"

#include "comms/ClassicCommParameters.h"
#include "input/CVekDeviceWrappers.h"
#include "platform/terminal/SimulatorControl.h"
#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ClassicHost::Framing;
using VekTest::InstructionScriptFixture;

// Each test gets a real TCommThread through the shell's maker, and a host part on its own thread
// that the tear-down joins.
class CommInstructions : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        // This must be set before Start, so that the interpreter's communication thread is a
        // TCommThread; the dynamic_cast in StartWithHost depends on it.
        m_shell.m_commMaker = &TCommThread::Make;
    }
    void TearDown() override
    {
        // The host thread is joined before the base tear-down runs, so its part has ended before
        // the fixture's own state is torn down.
        if (m_hostThread.joinable())
            m_hostThread.join();
        InstructionScriptFixture::TearDown();
    }

    // Starts script on the classic road with link "L" to the host (protocol
    // "P" over TCP), and the host's part on a thread of its own.
    void StartWithHost(const std::string& script, Framing framing,
        std::function<void(ClassicHost::StreamHost&)> part, std::function<void(TCommThread&)> prepare = {})
    {
        // The host exists before the script starts, so its address can go into the link
        // definition.
        m_host = std::make_unique<ClassicHost::StreamHost>(framing);
        const std::wstring address = m_host->GetAddress();
        // The framing picks the protocol type text: V1 gives "VekNetTCP;10", V3 gives
        // "VekNetTCP;31", and any other framing (radio) gives the bare "VekNetTCP".
        const wchar_t* type = framing == Framing::V1 ? L"VekNetTCP;10"
            : framing == Framing::V3                 ? L"VekNetTCP;31"
                                                     : L"VekNetTCP";
        // The lambda captures address and type by reference, so it relies on being called before
        // StartWithHost returns.
        Start(script, [&](TVekInterpreter& interpreter) {
            interpreter.SetAgentFlag(false);
            auto* thread = dynamic_cast<TCommThread*>(interpreter.GetCommThread());
            ASSERT_NE(thread, nullptr);
            // These are the fixed terminal and sub-network identifiers the thread speaks as.
            thread->SetTerminalID(5);
            thread->SetSubNetID(1);
            // First protocol "P" with the chosen type, then link "L" on "1;99" using that
            // protocol, connection "Default" and the host's address. An ASSERT here returns only
            // from the lambda.
            ASSERT_TRUE(SetClassicProtocol(thread->GetLists(), L"P", type, L""));
            SetClassicHost(*thread, L"L", L"1;99", L"P", L"Default", address, L"");
            // The optional preparation runs after the lists hold the link, for example to install
            // hooks on the thread.
            if (prepare)
                prepare(*thread);
        });
        // The part is copied into the thread; the host's Accept waits for the connection the
        // script's first transfer makes.
        m_hostThread = std::thread([this, part] { part(*m_host); });
    }

    // This reads a numbered variable: 99 holds the result, 97 the answer's command, 95 its data
    // and 96 the statistics.
    std::string Number(uint32_t n) { return m_interpreter->GetVariables().GetVariable(n)->GetText(); }

    std::unique_ptr<ClassicHost::StreamHost> m_host;
    std::thread m_hostThread;
};

TEST_F(CommInstructions, CNOSendsTheRecordAndReportsTheHostsAnswer)
{
    StartWithHost("CNO|L|AB|one|two\r\n", Framing::V3, [](ClassicHost::StreamHost& host) {
        ASSERT_TRUE(host.Accept());
        auto frame = host.Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Command, "AB");
        EXPECT_EQ(frame->Data, "one|two");
        host.Answer("AK", "thanks");
    });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Number(99), "0");
    EXPECT_EQ(Number(97), "AK");
    EXPECT_EQ(Number(95), "thanks");
    // The duration before the first ';' varies, so only the counters are compared: one
    // acknowledgement, no "NK", no "BS", no retries.
    EXPECT_EQ(Number(96).substr(Number(96).find(';')), ";1;0;0,0");
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

TEST_F(CommInstructions, CNOReportsARefusalAndTheScriptGoesOn)
{
    StartWithHost(
        "CNO|L|AB|x\r\nVMV|A8|&99\r\nVMV|A9|after\r\n", Framing::V1, [](ClassicHost::StreamHost& host) {
            ASSERT_TRUE(host.Accept());
            ASSERT_TRUE(host.Read());
            host.Answer("RJ", "no");
        });
    ASSERT_TRUE(RunToEnd());
    // The completion of a failed exchange writes the number 1.
    EXPECT_EQ(Variable("A8"), "00001");
    // Even for a refusal, the host's command and data land in 97 and 95.
    EXPECT_EQ(Number(97), "RJ");
    EXPECT_EQ(Number(95), "no");
    EXPECT_EQ(Variable("A9"), "after");
}

TEST_F(CommInstructions, CNIReceivesTheExpectedFrameIntoVariables)
{
    StartWithHost("CNI|L|XY|A0|A1\r\n", Framing::V3, [](ClassicHost::StreamHost& host) {
        ASSERT_TRUE(host.Accept());
        // Here the host speaks first. CNI puts the first field into A0 and the rest, separators
        // and all, into its last variable A1.
        host.SendData("XY", "first|second|third");
        // The terminal acknowledges the frame it received with "AK".
        auto answer = host.Read(true);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Command, "AK");
    });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Number(99), "0");
    EXPECT_EQ(Variable("A0"), "first");
    EXPECT_EQ(Variable("A1"), "second|third");
}

TEST_F(CommInstructions, CNKChecksTheOpenLinkOrSaysTheHostIsNotActive)
{
    // The first CNK runs before any link is open and writes "Host not active." to 95. CNC opens L
    // and goes on to the next line. The second CNK, on success, jumps two lines, which skips the
    // A1 line.
    StartWithHost(
        "CNK|L\r\nVMV|A0|&95\r\nCNC|L|+1|+3\r\nCNK|L|+2|+3\r\nVMV|A1|unreached\r\nVMV|A2|checked\r\n",
        Framing::V3, [](ClassicHost::StreamHost& host) {
            ASSERT_TRUE(host.Accept());
            auto request = host.Read();
            ASSERT_TRUE(request);
            // The link check sends "SR" with data "1". The host acknowledges it, then sends its
            // "ST" status answer, which the terminal acknowledges in turn.
            EXPECT_EQ(request->Command, "SR");
            EXPECT_EQ(request->Data, "1");
            host.Answer("AK");
            host.SendData("ST", "1|host");
            ASSERT_TRUE(host.Read(true));
        });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "Host not active.");
    EXPECT_EQ(Variable("A2"), "checked");
    EXPECT_NE(Variable("A1"), "unreached");
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

TEST_F(CommInstructions, CNSServesTheHostUntilQX)
{
    // CNS serves until the host sends "QX". In between, "SR" asks for status 4, "TT" sets the
    // clock and "TR" asks for it, and the terminal answers with its clock.
    StartWithHost("CNS|L|1\r\nVMV|A0|served\r\n", Framing::V3, [](ClassicHost::StreamHost& host) {
        ASSERT_TRUE(host.Accept());
        host.SendData("SR", "4");
        auto ack = host.Read(true);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Command, "AK");
        auto status = host.Read();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->Command, "ST");
        host.Answer("AK");
        host.SendData("TT", "20290704101112");
        ASSERT_TRUE(host.Read(true));
        host.SendData("TR", "");
        ASSERT_TRUE(host.Read(true));
        auto clock = host.Read();
        ASSERT_TRUE(clock);
        // Only the date down to the minute is compared; the seconds are left unchecked.
        EXPECT_EQ(clock->Data.substr(0, 12), "202907041011");
        host.Answer("AK");
        host.SendData("QX", "");
        ASSERT_TRUE(host.Read(true));
    });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "served");
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

// CRZ closes and forgets the open link: the host sees its connection end,
// and the link is no longer the one a check finds.
TEST_F(CommInstructions, CRZClosesTheOpenLink)
{
    // CNC's two targets, both +1, mean the next line either way. CRZ then closes the link and
    // writes 0 to 99, and the later check finds no host.
    StartWithHost("CNC|L|+1|+1\r\nCRZ\r\nVMV|A0|&99\r\nCNK|L\r\nVMV|A1|&95\r\n", Framing::V3,
        [](ClassicHost::StreamHost& host) {
            ASSERT_TRUE(host.Accept());
            // An empty Read here means the connection ended.
            EXPECT_FALSE(host.Read()) << "the link stayed open";
        });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "0");
    EXPECT_EQ(Variable("A1"), "Host not active.");
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

// A transfer first ends the hot-key activity of an earlier one, whether its
// link opens or not; the thread brackets its own exchange afterwards.
TEST_F(CommInstructions, ATransferEndsTheCommunicationActivityBeforeItOpensItsLink)
{
    // The hook runs on the communication thread while the test reads the result on its own, so
    // both sides take the lock.
    std::mutex lock;
    std::string brackets; // guarded by lock
    StartWithHost(
        "CNO|nowhere|AB|x\r\nVMV|A0|&99\r\nCNO|L|AB|y\r\n", Framing::V3,
        [](ClassicHost::StreamHost& host) {
            ASSERT_TRUE(host.Accept());
            ASSERT_TRUE(host.Read());
            host.Answer("AK");
        },
        [&](TCommThread& thread) {
            TCommHooks hooks;
            // Each call appends "on" or "off" with its value, which keeps the order of the
            // brackets.
            hooks.CommsActivity = [&](bool on, uint32_t value) {
                std::lock_guard guard(lock);
                brackets += (on ? "on" : "off") + std::to_string(value) + " ";
            };
            thread.SetHooks(std::move(hooks));
        });
    ASSERT_TRUE(RunToEnd());
    // The transfer on the unknown link fails with 1.
    EXPECT_EQ(Variable("A0"), "1");
    std::lock_guard guard(lock);
    // The unknown link: off alone. The exchange: off, the thread's on, the
    // acknowledgement's on, the thread's off.
    EXPECT_EQ(brackets, "off0 off0 on1 on1 off0 ");
}

TEST_F(CommInstructions, UnknownLinksFailAndCNCTakesItsLines)
{
    // No host and no links here: each instruction is followed by a VMV that captures its outcome,
    // or by a line it should skip.
    Start("CNO|nowhere|AB|x\r\nVMV|A0|&99\r\nCNC|nowhere|+1|+2\r\nVMV|A1|connected\r\nVMV|A2|&99\r\n"
          "CND|1\r\nCND|L|2\r\nCPD\r\nVMV|A3|&99\r\nCXC|nothing\r\nVMV|A4|&99\r\nCXD\r\n"
          "CDK|Default|+1|+2\r\nVMV|A5|up\r\nVMV|A6|&95\r\nCCK|x|+1|+2\r\nVMV|A7|up\r\nVMV|A8|&95\r\n",
        [](TVekInterpreter& interpreter) { interpreter.SetAgentFlag(false); });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "1");
    EXPECT_NE(Variable("A1"), "connected");
    EXPECT_EQ(Variable("A2"), "1");
    EXPECT_EQ(Variable("A3"), "1");
    EXPECT_EQ(Variable("A4"), "0") << "an unknown connection is the default, direct one: nothing to dial";
    EXPECT_NE(Variable("A5"), "up");
    EXPECT_EQ(Variable("A6"), "Not connected.");
    EXPECT_NE(Variable("A7"), "up") << "no WLAN library loaded";
    EXPECT_EQ(Variable("A8"), "Connection not ok");
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

// CXK on a GPRS connection entry asks the GPRS library's wrapper: up only
// while the library is loaded and the connection it made is still up.
TEST_F(CommInstructions, CXKFollowsTheGprsLibrarysConnection)
{
    // The simulator is reset before the cases so that the GPRS state starts out known.
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal().Value();
    simulator->Reset();
    CVekDeviceWrappers devices; // the process's wrappers, which the instruction reaches
    ASSERT_EQ(CVekDeviceWrappers::GetForProcess(), &devices);
    VekGprsConnectParams params{L"", L"", L"", L"", L"", L"*99#", L"GPRS", L"", L"IP", L"internet.example", 1000};
    struct Case {
        const char* State;
        std::function<void()> Prepare;
        const char* Text;
        bool Up;
    };
    // The cases run in order, and each one builds on the state the one before left: load, connect,
    // then disconnect.
    const Case cases[] = {
        {"no library", [] {}, "Connection not ok", false},
        {"loaded, not connected", [&] { ASSERT_EQ(devices.InitGprs(L"VekGPRS.dll"), 1); }, "Connection not ok",
            false},
        {"connected", [&] { ASSERT_EQ(devices.GetGprs()->Connect(&params), 0); }, "Connection ok", true},
        {"disconnected again", [&] { ASSERT_NE(devices.GetGprs()->Disconnect(), 0); }, "Connection not ok",
            false},
    };
    for (const Case& c : cases) {
        c.Prepare();
        m_ended = false;
        Start("PCX|S|G|GPRS|Default|\r\nCXK|G|+1|+2\r\nVMV|A0|up\r\nVMV|A1|&95\r\nVMV|A2|&97\r\n",
            [](TVekInterpreter& interpreter) { interpreter.SetAgentFlag(false); });
        ASSERT_TRUE(RunToEnd()) << c.State;
        EXPECT_EQ(Variable("A0") == "up", c.Up) << c.State;
        EXPECT_EQ(Variable("A1"), c.Text) << c.State;
        // 97 is six digits: 000000 when the connection is up, 000001 otherwise.
        EXPECT_EQ(Variable("A2"), c.Up ? "000000" : "000001") << c.State;
        // The interpreter of this case is destroyed before the next case starts its own.
        m_interpreter.reset();
        // The ended interpreter's quit messages must not end the next run.
        Platform::Message stale;
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
    }
    // devices is a local that the process's wrappers point to, so the library is released before
    // it goes out of scope.
    devices.ReleaseAll();
}

} // namespace

namespace {

// One script both defines and reads back. "PCP|G|nobody" fails with 99 set to 1, while
// "PCP|S|Q|Telnet" is a script error, the only one expected.
TEST_F(CommInstructions, ClassicParametersDefineAndReadBackLinksProtocolsAndConnections)
{
    Start("PCP|S|P|VekNetTCP;11|512;2;800\r\n"
          "PCP|G|P|A0|A1\r\n"
          "PCH|S|H|5|P|Default|10.0.0.1:601|x\r\n"
          "PCH|G|H|A2|A3|A4|A5|A6\r\n"
          "PCX|S|C|wlan0|Dev|p\r\n"
          "VMV|A7|kept\r\n"
          "PCX|G|C|A7|A8|A9\r\n"
          "PCP|G|nobody|A0\r\n"
          "VMV|B0|&99\r\n"
          "PCP|S|Q|Telnet|x\r\n",
        [](TVekInterpreter& interpreter) {
            interpreter.SetAgentFlag(false);
            // With sub-network 7, "PCH|G" reports "007;005": the thread's sub-network and then the
            // host's 5, each as three digits.
            interpreter.GetCommThread()->SetSubNetID(7);
        });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "VekNetTCP;11");
    EXPECT_EQ(Variable("A1"), "512;2;800");
    EXPECT_EQ(Variable("A2"), "007;005") << "the thread's sub-network and the host";
    EXPECT_EQ(Variable("A3"), "P");
    EXPECT_EQ(Variable("A4"), "Default");
    EXPECT_EQ(Variable("A5"), "10.0.0.1:601");
    EXPECT_EQ(Variable("A6"), "x");
    EXPECT_EQ(Variable("A7"), "kept") << "a WLan connection has no type text";
    EXPECT_EQ(Variable("A8"), "Dev");
    EXPECT_EQ(Variable("A9"), "p");
    EXPECT_EQ(Variable("B0"), "1");
    ASSERT_EQ(Errors().size(), 1u) << "the unknown protocol type";
    EXPECT_EQ(Errors()[0], L"Invalid parameter #3");
}

} // namespace
