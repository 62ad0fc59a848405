// The agent generation of the communication and communication-parameter
// instructions run by scripts through the interpreter, against a scripted
// communication manager that records what reaches it: the order of the
// calls, the arguments as the agent gets them, the variables each outcome
// sets. The whole road through the real agent is CommAgentProgramTest.
#include "MathTimerFixture.h"

#include "comms/tests/ScriptedAgent.h"

#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

class CommAgentInstructions : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        m_shell.m_commMaker = &TCommThread::Make;
        m_shell.m_agentMaker = [this] { return std::make_unique<ScriptedAgent>(m_setup, m_lock, m_calls); };
    }

    // Runs script with the agent flag set (as a fresh runtime has it).
    void RunScript(const std::string& script)
    {
        Start(script);
        ASSERT_TRUE(RunToEnd());
    }
    // A fresh interpreter and terminal root for the next case of a table.
    void Again()
    {
        TearDown();
        // The ended interpreter's last quit messages are not the next one's.
        Platform::Message stale;
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
        m_ended = false;
        {
            std::lock_guard lock(m_lock);
            m_calls.clear();
        }
        SetUp();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::string Number(uint32_t n) { return m_interpreter->GetVariables().GetVariable(n)->GetText(); }

    ScriptedAgent::Setup m_setup;
    std::mutex m_lock;
    std::vector<std::string> m_calls; // guarded by m_lock
};

// CRZ closes the classic link and the script's devices, and with "Agent"
// also resets the agent's links: its outcome in 99 (a failed reset hands out
// no error object, so 98 stays empty).
TEST_F(CommAgentInstructions, CRZResetsTheAgentsLinksOnlyWhenAsked)
{
    const struct {
        const char* Statement;
        int32_t ResetResult;
        const char* Calls; // the manager's calls, "," separated
        const char* Result; // variable 99
    } cases[] = {
        { "CRZ", IVekCommunicationManager::kOk, "", "0" },
        { "CRZ|Agent", IVekCommunicationManager::kOk, "Reset", "0" },
        { "CRZ|Agent", -1, "Reset", "1" },
        { "CRZ|agent", IVekCommunicationManager::kOk, "", "0" }, // keywords compare exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Statement << " " << c.ResetResult);
        m_setup.Results["Reset"] = c.ResetResult;
        RunScript(std::string(c.Statement) + "\r\n");
        std::string calls;
        for (const std::string& call : Calls())
            calls += (calls.empty() ? "" : ",") + call;
        EXPECT_EQ(calls, c.Calls);
        EXPECT_EQ(Number(99), c.Result);
        EXPECT_EQ(Number(98), ""); // a failed reset hands out no error text
        Again();
    }
    // A runtime without the agent's channel.
    m_shell.m_agentMaker = nullptr;
    RunScript("CRZ|Agent\r\n");
    EXPECT_EQ(Number(99), "1");
    EXPECT_EQ(Number(95), "Communication Manager missing");
}

TEST_F(CommAgentInstructions, CNISplitsTheReceivedDataIntoItsVariables)
{
    struct Case {
        const char* Received;
        const char* Receivers; // "|"-joined variable names after the filter
        const char* Expected; // A0 A1 A2 after the receive, space-separated
    };
    for (const Case& c : {
             Case { "1|2|3|4", "A0|A1|A2", "1 2 3|4" },
             Case { "1", "A0|A1|A2", "1 - -" }, // unreached variables keep their values
             Case { "1|2", "A0|A1|A2", "1 2 -" },
             Case { "1|2|3", "A0|90|A2", "1 - 3" }, // a system variable is skipped
             Case { "", "A0", " - -" },
         }) {
        SCOPED_TRACE(c.Received);
        m_setup.Received = c.Received;
        RunScript(std::string("VMV|A0|-\r\nVMV|A1|-\r\nVMV|A2|-\r\nVMV|90|\r\nCNI|H|XY|") + c.Receivers
            + "\r\nVMV|A9|&99\r\n");
        EXPECT_EQ(Variable("A0") + " " + Variable("A1") + " " + Variable("A2"), c.Expected);
        EXPECT_EQ(Variable("A9"), "0");
        EXPECT_EQ(Number(90), "");
        Again();
    }
}

TEST_F(CommAgentInstructions, EveryNetworkInstructionAsksForTheHostsDeviceTypeFirst)
{
    m_setup.Received = "bye";
    RunScript("CNC|H|+1|+1\r\nCNO|H|AB|one|two\r\nCNI|H||A0\r\nCNS|H\r\nCND|H\r\nVMV|A1|&99\r\n");
    EXPECT_EQ(Calls(),
        (std::vector<std::string> {
            "GetHostDeviceType H",
            "Connect H ",
            "GetHostDeviceType H",
            "Send H AB one|two",
            "GetHostDeviceType H",
            "Receive H ?? ", // an empty filter is "??"
            "GetHostDeviceType H",
            "Connect H ",
            "Receive H QX ",
            "Disconnect H",
        }));
    EXPECT_EQ(Variable("A0"), "bye");
    EXPECT_EQ(Variable("A1"), "0");
}

TEST_F(CommAgentInstructions, FailuresGoToTheirVariablesWithTheAgentsStatusText)
{
    struct Case {
        const char* Operation; // the one that fails
        const char* Script;
        const char* Text; // the failure's variable afterwards
        uint32_t TextVariable;
    };
    for (const Case& c : {
             Case { "Connect", "CNC|H|+1|+2\r\nVMV|A0|taken\r\n", "BUSY", 98 },
             Case { "Send", "CNO|H|AB|x\r\n", "BUSY", 98 },
             Case { "Receive", "CNI|H|XY|A0\r\n", "BUSY", 95 },
             Case { "Connect", "CNS|H\r\n", "BUSY", 98 },
             Case { "Receive", "CNS|H\r\n", "BUSY", 98 },
             Case { "Disconnect", "CND|H\r\n", "BUSY", 95 },
             // The device-type question hands out no error: the text is empty.
             Case { "GetHostDeviceType", "CNO|H|AB|x\r\n", "", 95 },
             Case { "GetHostDeviceType", "CNC|H|+1|+2\r\nVMV|A0|taken\r\n", "", 95 },
         }) {
        SCOPED_TRACE(std::string(c.Operation) + " in " + c.Script);
        m_setup.Results = { { c.Operation, IVekCommunicationManager::kFailed } };
        m_setup.ErrorCode = 108;
        m_setup.ErrorText = L"BUSY";
        RunScript(std::string("VMV|95|old\r\nVMV|98|old\r\n") + c.Script + "VMV|A9|&99\r\n");
        EXPECT_EQ(Variable("A9"), "1");
        EXPECT_EQ(Number(c.TextVariable), c.Text);
        // CNC takes its failure line (argument 3) and skips the success line.
        EXPECT_NE(Variable("A0"), "taken");
        Again();
    }
}

TEST_F(CommAgentInstructions, AReceiveThatRunsOutOfTimeFailsWithoutAText)
{
    m_setup.Results = { { "Receive", IVekCommunicationManager::kTimeout } };
    RunScript("VMV|A0|kept\r\nCNI|H|XY|A0\r\nVMV|A9|&99\r\n");
    EXPECT_EQ(Variable("A9"), "1");
    EXPECT_EQ(Number(95), "");
    EXPECT_EQ(Variable("A0"), "kept");
}

TEST_F(CommAgentInstructions, CNOSendsFileNamesAndRefusesDataBeyondItsBuffer)
{
    // Five fields of 1000 bytes and their separators: 5004 bytes.
    RunScript("VMV|A0|" + std::string(1000, 'x') + "\r\nCNO|H|TF|LG|host.txt\r\nCNO|H|FR|host.txt|LG\r\n"
        "CNO|H|AB|&A0|&A0|&A0|&A0|&A0\r\nVMV|A9|&99\r\n");
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 5u) << "the over-long record is not sent";
    // The terminal's file as its full path, the host's as it is, in argument
    // order.
    EXPECT_EQ(calls[1], "Send H TF \\Program Files\\VEK\\Projects\\Default\\LG.dat|host.txt");
    EXPECT_EQ(calls[3], "Send H FR host.txt|\\Program Files\\VEK\\Projects\\Default\\LG.dat");
    EXPECT_EQ(calls[4], "GetHostDeviceType H");
    EXPECT_EQ(Variable("A9"), "1");
    EXPECT_EQ(Number(98), "Not enough buffer space");
}

TEST_F(CommAgentInstructions, WithoutTheAgentEveryNetworkAndDefinitionInstructionSaysSo)
{
    m_shell.m_agentMaker = {};
    for (const char* line : { "CNC|H|+1|+1", "CND|H", "CNI|H|XY|A0", "CNO|H|AB|x", "CNS|H", "PCX|S|I|Direct|D|",
             "PCH|G|H|A0|A1", "PCP|S|P|VekNetTCP|" }) {
        SCOPED_TRACE(line);
        RunScript(std::string("VMV|95|\r\n") + line + "\r\nVMV|A9|&99\r\n");
        EXPECT_EQ(Variable("A9"), "1");
        EXPECT_EQ(Number(95), "Communication Manager missing");
        Again();
        m_shell.m_agentMaker = {};
    }
    // PCD makes the runtime's own device and reports nothing more.
    RunScript("VMV|95|\r\nPCD|S|BT|BTVCOMM|\r\nVMV|A9|&99\r\n");
    EXPECT_EQ(Variable("A9"), "0");
    EXPECT_EQ(Number(95), "");
}

TEST_F(CommAgentInstructions, DefinitionsReachTheAgentInItsArgumentOrder)
{
    RunScript("PCX|S|I|Direct|D|x;y\r\n"
              "PCH|S|H|12;3|P|I|10.0.0.1|unused\r\n"
              "PCP|S||VekNetTCP;11|512\r\n"
              "PCD|S|D|SOCKET|1.2.3.4:5\r\n"
              "VMV|A9|&99\r\n");
    EXPECT_EQ(Calls(),
        (std::vector<std::string> {
            "SetConnectionParams I Direct D x;y",
            "SetHostParams H P 10.0.0.1 I 12;3", // host, protocol, address, interface, pair
            "SetProtocolParams Default VekNetTCP;11 512", // an empty name is "Default"
            "SetDeviceParams D SOCKET 1.2.3.4:5",
        }));
    EXPECT_EQ(Variable("A9"), "0");
}

TEST_F(CommAgentInstructions, ReadBacksFillTheWritableVariablesPresent)
{
    m_setup.Texts = { L"one", L"two", L"three", L"four" };
    RunScript("PCH|G|H|A0|A1|A2|A3\r\nVMV|B0|&A0 &A1 &A2 &A3\r\n"
              "PCX|G|I|A0|90|A2\r\nVMV|B1|&A0 &A2\r\n"
              "PCP|R|P|A0\r\nVMV|B2|&A0 &99\r\n");
    // The host's texts come back as pair, protocol, interface, address.
    EXPECT_EQ(Variable("B0"), "four one three two");
    EXPECT_EQ(Variable("B1"), "one three");
    EXPECT_EQ(Variable("B2"), "one 0");
    EXPECT_EQ(Number(90), "") << "a system variable is not written";
}

TEST_F(CommAgentInstructions, FailedDefinitionsAndReadBacksNameTheOperation)
{
    struct Case {
        const char* Operation;
        const char* Line;
    };
    for (const Case& c : {
             Case { "SetConnectionParams", "PCX|S|I|Direct|D|" },
             Case { "GetConnectionParams", "PCX|G|I|A0|A1" },
             Case { "SetHostParams", "PCH|S|H|1|P|I|a" },
             Case { "GetHostParams", "PCH|G|H|A0|A1" },
             Case { "SetProtocolParams", "PCP|S|P|VekNetTCP|" },
             Case { "GetProtocolParams", "PCP|G|P|A0" },
             Case { "SetDeviceParams", "PCD|S|D|SOCKET|x" },
             Case { "GetDeviceParams", "PCD|G|D|A0" },
         }) {
        SCOPED_TRACE(c.Line);
        m_setup.Results = { { c.Operation, IVekCommunicationManager::kFailed } };
        RunScript(std::string("VMV|A0|kept\r\n") + c.Line + "\r\nVMV|A9|&99\r\n");
        EXPECT_EQ(Variable("A9"), "1");
        EXPECT_EQ(Number(98), std::string(c.Operation) + " failed");
        EXPECT_EQ(Variable("A0"), "kept");
        Again();
    }
}

TEST_F(CommAgentInstructions, PCDReadsTheClassicDeviceEntryBeforeAskingTheAgent)
{
    m_setup.Texts = { L"SOCKET", L"1.2.3.4:5" };
    RunScript("PCD|G|Default|A0|A1\r\nVMV|B0|&A0 &A1\r\n"
              "PCD|G|Other|A0|A1\r\nVMV|B1|&A0 &A1 &99\r\n"
              "PGS|S|DEFAULT_BTMAC|00:11:22:33:44:55\r\nPCD|S|BT|BTVCOMM|\r\n");
    // The thread's "Default" device: a serial line on "COM1:", read back cut
    // at ":".
    EXPECT_EQ(Variable("B0"), "COM1 ");
    EXPECT_EQ(Variable("B1"), "SOCKET 1.2.3.4:5 0");
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "GetDeviceParams Other");
    // A Bluetooth device without settings takes the default address.
    EXPECT_EQ(calls.back(), "SetDeviceParams BT BTVCOMM 00:11:22:33:44:55");
}

} // namespace
