#include "comms/CVekAgentCtrl.h"

#include "agent/tests/AgentProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A terminal root and an RPC port of this test's own; a real agent on them
// when a test starts one.
class AgentCtrl : public VekTest::AgentProcess {
protected:
    AgentCtrl() : AgentProcess("vekagentctrl-") {}

    // Starts the agent and waits (bounded) until the control's thread is
    // attached to it.
    void StartAgent(CVekAgentCtrl& ctrl)
    {
        ASSERT_NO_FATAL_FAILURE(AgentProcess::StartAgent());
        ConnectWhenReady(ctrl.GetClient());
    }
};

TEST_F(AgentCtrl, WithoutAnAgentEveryOperationAnswersItsFailureValue)
{
    CVekAgentCtrl ctrl;
    int32_t terminalId = -5, subNetId = -5;
    EXPECT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, &subNetId), -1);
    EXPECT_EQ(ctrl.SetTerminalIdentifiers(12, 3), -1);
    EXPECT_EQ(ctrl.Listen(L"ADC"), -1);
    EXPECT_EQ(ctrl.Reset(), -1);
    std::wstring text;
    EXPECT_EQ(ctrl.GetHostDeviceType(L"Host", &text), -1);

    // The session operations say why: no agent (3).
    std::unique_ptr<VekAgentError> error;
    EXPECT_EQ(ctrl.Connect(L"Host", L"", &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 3);
    EXPECT_EQ(error->GetText(), L"NO AGENT");

    const uint8_t data[] = {'x'};
    error.reset();
    EXPECT_EQ(ctrl.Send(L"Host", "DA", data, &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 3);

    uint8_t buffer[16];
    size_t length = sizeof buffer;
    error.reset();
    EXPECT_EQ(ctrl.Receive(L"Host", "**", buffer, &length, 100, &error), -1);
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 3);
}

TEST_F(AgentCtrl, TerminalIdentifiersGoToTheAgentAndAreCachedUntilSetOrReset)
{
    CVekAgentCtrl ctrl;
    ASSERT_NO_FATAL_FAILURE(StartAgent(ctrl));

    ASSERT_EQ(ctrl.SetTerminalIdentifiers(12, 3), 0);
    int32_t terminalId = 0, subNetId = 0;
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, &subNetId), 0);
    EXPECT_EQ(terminalId, 12);
    EXPECT_EQ(subNetId, 3);

    // Another client of the same program moves the pair in the agent: the
    // cached pair still answers, so the agent was not asked.
    VekAgent::TVekAgentClient other(CVekAgentCtrl::kClientName);
    ASSERT_TRUE(other.SetAddress(7, 40)); // sub-net, terminal
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, &subNetId), 0);
    EXPECT_EQ(terminalId, 12);
    EXPECT_EQ(subNetId, 3);

    // A 0 keeps that word in the agent; setting drops the cache.
    ASSERT_EQ(ctrl.SetTerminalIdentifiers(0, 9), 0);
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(&terminalId, nullptr), 0);
    EXPECT_EQ(terminalId, 40);
    ASSERT_EQ(ctrl.GetTerminalIdentifiers(nullptr, &subNetId), 0);
    EXPECT_EQ(subNetId, 9);

    // Reset drops the cache too.
    ASSERT_TRUE(other.SetAddress(8, 41));
    ctrl.Reset();
    ASSERT_EQ(ctrl.GetAddress(&subNetId, &terminalId), 0);
    EXPECT_EQ(terminalId, 41);
    EXPECT_EQ(subNetId, 8);
}

TEST_F(AgentCtrl, HostAddressPairTextsConvertBothWays)
{
    CVekAgentCtrl ctrl;
    ASSERT_NO_FATAL_FAILURE(StartAgent(ctrl));

    const struct {
        const wchar_t* Pair;
        const wchar_t* ReadBack;
    } pairs[] = {{L"12;3", L"012;003"}, {L"7", L"000;007"}};
    for (const auto& c : pairs) {
        ASSERT_EQ(ctrl.SetHostParams(L"Host", L"Proto", L"10.1.2.3", L"Iface", c.Pair), 0) << c.Pair;
        std::wstring protocol, address, interfaceName, pair;
        ASSERT_EQ(ctrl.GetHostParams(L"Host", &protocol, &address, &interfaceName, &pair), 0) << c.Pair;
        EXPECT_EQ(pair, c.ReadBack);
        EXPECT_EQ(protocol, L"Proto");
        EXPECT_EQ(address, L"10.1.2.3");
        EXPECT_EQ(interfaceName, L"Iface");
    }
}

} // namespace
