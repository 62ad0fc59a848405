// The scan service's link devices as the communication thread makes them
// (device types 14, the raw channel, and 15, the label channel), over the
// simulated terminal's service in this process: before a device opens the
// service it asks the agent, through the interpreter's agent link that the
// shell hands the thread, to give the service up; without an agent link it
// opens all the same.
#include "comms/TCommThread.h"
#include "comms/tests/ScriptedAgent.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRawModeAttribute = 383; // 18 once the raw channel is set up

// Notes the raw channel's mode as the agent is asked to give the service up.
class AgentSeeingTheService : public ScriptedAgent {
public:
    AgentSeeingTheService(Platform::SimulatorControl& control, std::mutex& lock, std::vector<std::string>& calls)
        : ScriptedAgent({}, lock, calls), m_control(control)
    {
    }
    int32_t Listen(std::wstring_view device) override
    {
        m_modeAtListen = m_control.GetAttribute(kRawModeAttribute)->Bytes;
        return ScriptedAgent::Listen(device);
    }
    std::string m_modeAtListen;

private:
    Platform::SimulatorControl& m_control;
};

class ScanServiceLink : public VekTest::TemporaryTerminalRoot {};

TEST_F(ScanServiceLink, TheAgentIsAskedToGiveTheServiceUpBeforeTheDeviceOpensIt)
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(control.Ok());
    const std::string foundMode = control.Value()->GetAttribute(kRawModeAttribute)->Bytes;
    ASSERT_NE(foundMode, "\x12");

    enum class Link { None, NoAgent, Agent };
    const struct {
        uint32_t Type;
        Link Agent;
        bool Listened;
    } cases[] = {
        { kDeviceRawScan, Link::Agent, true },
        { kDeviceScanService, Link::Agent, true },
        { kDeviceRawScan, Link::NoAgent, false }, // the agent flag is off: the interpreter hands out none
        { kDeviceRawScan, Link::None, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " link " << static_cast<int>(c.Agent));
        std::mutex lock;
        std::vector<std::string> calls;
        AgentSeeingTheService agent(*control.Value(), lock, calls);
        TPathAliases aliases;
        TLogicalFiles files { aliases };
        TCommCompletion completion;
        TCommThread thread { files, completion, [] {} };
        TCommHooks hooks;
        if (c.Agent == Link::Agent)
            hooks.GetAgentCtrl = [&]() -> IVekCommunicationManager* { return &agent; };
        else if (c.Agent == Link::NoAgent)
            hooks.GetAgentCtrl = []() -> IVekCommunicationManager* { return nullptr; };
        thread.SetHooks(std::move(hooks));
        thread.AddDevice(L"Cradle", c.Type, L"", L"9600");

        ASSERT_EQ(thread.OpenAuxLinkDevice(L"Cradle"), 0);
        ASSERT_NE(thread.GetLinkDevice(), nullptr);
        EXPECT_TRUE(thread.GetLinkDevice()->IsActive());
        EXPECT_EQ(calls, c.Listened ? std::vector<std::string> { "Listen ADC" } : std::vector<std::string> {});
        if (c.Listened && c.Type == kDeviceRawScan) {
            EXPECT_EQ(agent.m_modeAtListen, foundMode) << "the raw channel was set up before the agent was asked";
        }
        thread.CloseLink(1);
        EXPECT_EQ(control.Value()->GetAttribute(kRawModeAttribute)->Bytes, foundMode);
    }
}

} // namespace
