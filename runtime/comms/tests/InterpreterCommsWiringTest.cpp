// The interpreter's use of the agent link and the auxiliary devices: the
// interpreter is built over a real device list and a recording agent link.
#include "interpreter/tests/InterpreterFixture.h"

#include "comms/CVekAuxDevice.h"
#include "comms/CVekAuxDeviceList.h"
#include "comms/IVekCommunicationManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers the address pair it holds and records Listen and the pair's writes;
// every other operation fails as an agent without that feature would.
class RecordingAgent : public IVekCommunicationManager {
public:
    // The log belongs to the shell and is only referenced, so the shell must outlive every agent
    // it makes.
    explicit RecordingAgent(std::vector<std::wstring>& log) : m_log(log) {}

    int32_t SetHostParams(std::wstring_view, std::wstring_view, std::wstring_view, std::wstring_view,
        std::wstring_view) override { return kFailed; }
    int32_t GetHostParams(std::wstring_view, std::wstring*, std::wstring*, std::wstring*, std::wstring*) override
    {
        return kFailed;
    }
    int32_t SetProtocolParams(std::wstring_view, std::wstring_view, std::wstring_view) override { return kFailed; }
    int32_t GetProtocolParams(std::wstring_view, std::wstring*, std::wstring*) override { return kFailed; }
    int32_t SetConnectionParams(std::wstring_view, std::wstring_view, std::wstring_view, std::wstring_view) override
    {
        return kFailed;
    }
    int32_t GetConnectionParams(std::wstring_view, std::wstring*, std::wstring*, std::wstring*) override
    {
        return kFailed;
    }
    int32_t GetHostDeviceType(std::wstring_view, std::wstring*) override { return kFailed; }
    int32_t SetDeviceParams(std::wstring_view, std::wstring_view, std::wstring_view) override { return kFailed; }
    int32_t GetDeviceParams(std::wstring_view, std::wstring*, std::wstring*) override { return kFailed; }
    int32_t Reset() override { return kFailed; }
    int32_t Connect(std::wstring_view, std::wstring_view, std::unique_ptr<VekAgentError>*) override { return kFailed; }
    int32_t Disconnect(std::wstring_view, std::unique_ptr<VekAgentError>*) override { return kFailed; }
    int32_t Send(std::wstring_view, std::string_view, std::span<const uint8_t>, std::unique_ptr<VekAgentError>*) override
    {
        return kFailed;
    }
    int32_t Post(std::wstring_view, std::string_view, std::span<const uint8_t>, std::unique_ptr<VekAgentError>*) override
    {
        return kFailed;
    }
    int32_t Receive(std::wstring_view, std::string_view, std::span<uint8_t>, size_t*, uint32_t,
        std::unique_ptr<VekAgentError>*) override
    {
        return kFailed;
    }
    int32_t Abort() override { return kFailed; }
    // This is the only operation besides the identifiers that succeeds. A reload logs it as
    // "listen ADC".
    int32_t Listen(std::wstring_view device) override
    {
        m_log.push_back(L"listen " + std::wstring(device));
        return kOk;
    }
    int32_t GetStatus(std::wstring*, uint32_t*, uint32_t*) override { return kFailed; }
    int32_t SetAddress(int32_t subNetId, int32_t terminalId) override
    {
        // `SetAddress` takes the sub-network first, while `SetTerminalIdentifiers` takes the
        // terminal first. The order is swapped here, so the log always shows the terminal first.
        return SetTerminalIdentifiers(terminalId, subNetId);
    }
    int32_t GetAddress(int32_t* subNetId, int32_t* terminalId) override
    {
        return GetTerminalIdentifiers(terminalId, subNetId);
    }
    int32_t SetTerminalIdentifiers(int32_t terminalId, int32_t subNetId) override
    {
        // For example, writing "12" to variable 71 logs "set 12;0".
        m_log.push_back(L"set " + std::to_wstring(terminalId) + L";" + std::to_wstring(subNetId));
        return kOk;
    }
    int32_t GetTerminalIdentifiers(int32_t* terminalId, int32_t* subNetId) override
    {
        // Reads always give terminal 40 and sub-network 7, whatever was written. Null pointers are
        // skipped.
        if (terminalId)
            *terminalId = 40;
        if (subNetId)
            *subNetId = 7;
        return kOk;
    }

private:
    std::vector<std::wstring>& m_log;
};

class CommsShell : public VekTest::StandInShell {
public:
    AgentCtrlMaker GetAgentCtrlMaker() override
    {
        // Each call of the maker counts one agent, and every agent writes into the same shell log.
        return [this] {
            ++m_agentsMade;
            return std::make_unique<RecordingAgent>(m_agentLog);
        };
    }
    // The real device list is used here, so the device tests see the actual start-up devices.
    AuxDeviceListMaker GetAuxDeviceListMaker() override { return &CVekAuxDeviceList::Make; }

    int m_agentsMade = 0;
    std::vector<std::wstring> m_agentLog;
};

// The interpreter is built, not started: the test thread drives it.
class InterpreterComms : public VekTest::SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        MakeFolder("Program Files/VEK/Runtime");
        MakeSystemProgram("TSV|A0|1\r\n");
        // The interpreter is built over `m_shell`, which is declared before it and therefore
        // outlives it.
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
    }
    void TearDown() override
    {
        // The interpreter is destroyed before the base fixture's teardown runs.
        m_interpreter.reset();
        SourceFixture::TearDown();
    }

    std::string Variable(uint32_t number) { return m_interpreter->GetVariables().GetVariable(number)->GetText(); }

    CommsShell m_shell;
    std::unique_ptr<TVekInterpreter> m_interpreter;
};

TEST_F(InterpreterComms, TheStartAddsTheLabelChannel)
{
    IVekAuxDeviceList* devices = m_interpreter->GetAuxDevices();
    ASSERT_NE(devices, nullptr);
    // Right after construction, `SCANSVC` is the list's single device. It has no parameters and is
    // not active.
    EXPECT_EQ(devices->GetCount(), 1u);
    CVekAuxDevice* scan = devices->FindByName(L"SCANSVC");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetType(), L"SCANSVC");
    EXPECT_EQ(scan->GetParamText(), L"");
    EXPECT_FALSE(scan->IsActive());
}

TEST_F(InterpreterComms, TheAgentLinkIsMadeOnceAndOnlyWithTheAgentFlag)
{
    EXPECT_EQ(m_shell.m_agentsMade, 0); // not at the start

    m_interpreter->SetAgentFlag(false);
    EXPECT_EQ(m_interpreter->GetAgentCtrl(), nullptr);
    EXPECT_EQ(m_shell.m_agentsMade, 0);

    m_interpreter->SetAgentFlag(true);
    // The link is made on the first call while the flag is set, and later calls return the same
    // object.
    IVekCommunicationManager* first = m_interpreter->GetAgentCtrl();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_interpreter->GetAgentCtrl(), first);
    EXPECT_EQ(m_shell.m_agentsMade, 1);
}

TEST_F(InterpreterComms, AReloadHandsTheAdcServiceBackOnlyWhenTheLinkExists)
{
    m_interpreter->ReloadProgram(false);
    EXPECT_TRUE(m_shell.m_agentLog.empty());
    EXPECT_EQ(m_shell.m_agentsMade, 0); // a reload makes no link

    // The flag is on here without a call to `SetAgentFlag`, so this call makes the link.
    ASSERT_NE(m_interpreter->GetAgentCtrl(), nullptr);
    m_interpreter->ReloadProgram(false);
    // A reload with a link hands the ADC service back through exactly one `Listen`.
    EXPECT_EQ(m_shell.m_agentLog, std::vector<std::wstring>{L"listen ADC"});
}

TEST_F(InterpreterComms, IdentifiersGoThroughTheAgentWhileTheFlagIsSet)
{
    // 71 terminal, 61 sub-network: each write passes 0 for the other word.
    m_interpreter->GetVariables().GetVariable(71)->SetBytes("12");
    m_interpreter->GetVariables().GetVariable(61)->SetBytes("3");
    // Each write sends 0 for the other identifier, in terminal;sub-network order.
    EXPECT_EQ(m_shell.m_agentLog, (std::vector<std::wstring>{L"set 12;0", L"set 0;3"}));
    // Reads come from the agent's fixed 40 and 7, shown with three digits, not from the values
    // just written.
    EXPECT_EQ(Variable(71), "040");
    EXPECT_EQ(Variable(61), "007");

    // Without the agent the communication settings hold them.
    m_interpreter->SetAgentFlag(false);
    // With the flag off, the value written is read back and the agent sees nothing new.
    m_interpreter->GetVariables().GetVariable(71)->SetBytes("21");
    EXPECT_EQ(Variable(71), "021");
    EXPECT_EQ(m_shell.m_agentLog.size(), 2u);
}

} // namespace
