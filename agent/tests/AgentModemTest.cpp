// The agent's dial-up modem interface, end to end: `vekagent` started on a
// terminal root of the test's own with "agent.ini" naming a host reached
// through a modem interface on the modem stand-in's port; the runtime's
// side calls Connect over RPC and reads the status code's text.
#include "AgentProcess.h"

#include "rpc/TVekAgentClient.h"

#include "platform/terminal/ModemStandInSettings.h"
#include "tools/modem/ModemStandIn.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Platform::ModemStandInSettings;

class AgentModem : public VekTest::AgentProcess {
protected:
    AgentModem() : AgentProcess("vekagent-modem-") {}

    void SetUp() override
    {
        AgentProcess::SetUp();
        // Started after the base SetUp, once the test's terminal root and environment are in
        // place.
        auto modem = ModemStandIn::Start(L"COM3:", L"Office Modem");
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
        const auto folder = m_root / "Program Files" / "VEK" / "Agent";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "agent.ini") << "[Device.Modem]\nType=COM3\nBaudrate=115200\nFlowControl=Hardware\n"
                                               "[Interface.Dial]\nType=MODEM\nDevice=Modem\nDialNumber=0123456\n"
                                               "ConnectionTimeout=2500\nIdleTimeout=300\n"
                                               "[Protocol.Line]\nType=VekLink\n"
                                               "[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=Line\nInterface=Dial\n";
    }
    void TearDown() override
    {
        AgentProcess::TearDown();
        m_modem.reset();
    }
    void Set(const char* name, const char* value)
    {
        auto settings = ModemStandInSettings::Load(L"COM3:");
        ASSERT_TRUE(settings.Ok());
        ASSERT_TRUE(settings->Set(name, value).Ok());
        ASSERT_TRUE(settings->Save(L"COM3:").Ok());
    }

    std::unique_ptr<ModemStandIn> m_modem;
};

TEST_F(AgentModem, ConnectReportsTheModemsAnswerThroughItsStatus)
{
    StartAgent();
    TVekAgentClient client(L"VekRuntime");
    ConnectWhenReady(client);

    struct Case {
        const char* Answer;
        int32_t Status;
        const wchar_t* Text;
    };
    // Each failing answer maps to its own status: busy to 108 with the text BUSY, nocarrier to 104
    // with NO CARRIER, and silent to 103, whose text is only required to exist. Every failed dial
    // must leave the modem off line.
    for (const Case& c : { Case { "busy", 108, L"BUSY" }, Case { "nocarrier", 104, L"NO CARRIER" },
             Case { "silent", 103, nullptr } }) {
        SCOPED_TRACE(c.Answer);
        Set("dial", c.Answer);
        int32_t status = -1;
        EXPECT_FALSE(client.Connect(L"Office", L"", &status));
        EXPECT_EQ(status, c.Status);
        std::wstring text;
        EXPECT_TRUE(TVekAgentClient::GetStatusText(status, &text));
        if (c.Text != nullptr) {
            EXPECT_EQ(text, c.Text);
        }
        EXPECT_FALSE(m_modem->IsOnLine());
    }

    // The modem connects: "CONNECT 9600", the carrier comes up.
    Set("dial", "connect");
    int32_t status = -1;
    EXPECT_TRUE(client.Connect(L"Office", L"", &status));
    EXPECT_TRUE(m_modem->IsOnLine());
    const auto heard = ModemStandInSettings::ReadHeard(L"COM3:");
    ASSERT_FALSE(heard.empty());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "ATZ0"), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "ATE0M0V1&C1"), heard.end());
    EXPECT_EQ(heard.back(), "ATDT0123456");
}

} // namespace
