// The AT exchange and the GSM queries against the modem stand-in on a
// pseudo-terminal, set up as each case needs through its settings.
#include "platform/ModemLine.h"
#include "platform/SerialPort.h"
#include "platform/terminal/ModemStandInSettings.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "tools/modem/ModemStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Platform::ModemAnswer;
using Platform::ModemLine;
using Platform::ModemReply;
using Platform::ModemStandInSettings;
using Platform::SimPinState;

class ModemLineTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto modem = ModemStandIn::Start(L"COM3:", L"Test Modem");
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
        auto line = ModemLine::Open(L"COM3:", 115200);
        ASSERT_TRUE(line.Ok());
        m_line = std::move(*line);
    }
    void TearDown() override
    {
        // The line is released before the modem whose pseudo-terminal it holds, and both go before
        // the base removes the root.
        m_line.reset();
        m_modem.reset();
        TemporaryTerminalRoot::TearDown();
    }
    // Load, change and save round trip. A failed ASSERT here returns only from this helper, so the
    // test is marked failed but keeps running.
    void Set(const char* name, const char* value)
    {
        auto settings = ModemStandInSettings::Load(L"COM3:");
        ASSERT_TRUE(settings.Ok());
        ASSERT_TRUE(settings->Set(name, value).Ok());
        ASSERT_TRUE(settings->Save(L"COM3:").Ok());
    }
    // Exact match against one whole recorded line, e.g. "AT+CPIN=\"4711\"" with no CR LF, as the
    // expectations below show.
    static bool Heard(std::string_view command)
    {
        const auto heard = ModemStandInSettings::ReadHeard(L"COM3:");
        return std::find(heard.begin(), heard.end(), command) != heard.end();
    }
    static bool HeardStartingWith(std::string_view start)
    {
        const auto heard = ModemStandInSettings::ReadHeard(L"COM3:");
        return std::any_of(heard.begin(), heard.end(), [&](const std::string& line) { return line.starts_with(start); });
    }

    std::unique_ptr<ModemStandIn> m_modem;
    std::unique_ptr<ModemLine> m_line;
};

TEST_F(ModemLineTest, VerbalAndNumericFinalCodesEndTheExchange)
{
    const ModemAnswer ok = m_line->Command("AT\r\n", 2000);
    EXPECT_EQ(ok.Reply, ModemReply::Success);
    // The echo is a line of the answer but does not end it.
    ASSERT_EQ(ok.Lines.size(), 2u);
    EXPECT_EQ(ok.Lines[0], "AT");
    EXPECT_EQ(ok.Lines[1], "OK");

    // With echo off and numeric result codes, OK comes back as "0" and ERROR as "4". The later
    // dial checks that the numeric code is still read as Failure.
    EXPECT_EQ(m_line->Command("ATE0V0\r\n", 2000).Reply, ModemReply::Success); // "0"
    Set("dial", "error");
    const ModemAnswer refused = m_line->Command("ATDT123\r\n", 2000);
    EXPECT_EQ(refused.Reply, ModemReply::Failure); // "4"
    ASSERT_FALSE(refused.Lines.empty());
    EXPECT_EQ(refused.Lines.back(), "4");
}

TEST_F(ModemLineTest, AModemThatSaysNothingTimesOut)
{
    Set("power", "off");
    EXPECT_EQ(m_line->Command("AT\r\n", 200).Reply, ModemReply::NoReply);
    EXPECT_FALSE(m_line->Probe(1));
    Set("power", "on");
    EXPECT_TRUE(m_line->Probe(2));
}

TEST_F(ModemLineTest, SimPinIsSentOnlyWhenTheSimAsksForIt)
{
    // An unlocked SIM: no PIN goes out.
    EXPECT_EQ(m_line->GetSimPinState(), SimPinState::Ready);
    EXPECT_TRUE(m_line->EnterSimPin("1234"));
    EXPECT_FALSE(HeardStartingWith("AT+CPIN="));

    // A SIM asking for its PUK: state unknown and no PIN sent.
    Set("puk", "on");
    EXPECT_EQ(m_line->GetSimPinState(), SimPinState::Unknown);
    EXPECT_FALSE(m_line->EnterSimPin("1234"));
    EXPECT_FALSE(HeardStartingWith("AT+CPIN="));

    Set("puk", "off");
    Set("pin", "4711");
    EXPECT_EQ(m_line->GetSimPinState(), SimPinState::PinNeeded);
    // This wrong PIN does reach the modem and is answered ERROR. Only the correct one is checked
    // with Heard.
    EXPECT_FALSE(m_line->EnterSimPin("1234")); // wrong: ERROR
    EXPECT_TRUE(m_line->EnterSimPin("4711"));
    EXPECT_TRUE(Heard("AT+CPIN=\"4711\""));
    EXPECT_EQ(m_line->GetSimPinState(), SimPinState::Ready);
}

TEST_F(ModemLineTest, APinThatIsNotFourToEightDigitsNeverReachesTheModem)
{
    Set("pin", "4711");
    // Rejected in turn: empty, three digits, nine digits, a letter, a quote with CR LF followed by
    // a dial command, and a space. None of them may produce a +CPIN or ATD line.
    for (const char* pin : { "", "123", "123456789", "12a4", "12\"\r\nATD0", "47 11" }) {
        SCOPED_TRACE(pin);
        EXPECT_FALSE(ModemLine::IsValidPin(pin));
        EXPECT_FALSE(m_line->EnterSimPin(pin));
    }
    EXPECT_FALSE(HeardStartingWith("AT+CPIN="));
    EXPECT_FALSE(HeardStartingWith("ATD"));
    for (const char* pin : { "1234", "12345678" })
        EXPECT_TRUE(ModemLine::IsValidPin(pin)) << pin;
}

TEST_F(ModemLineTest, RegistrationStatesOneFiveAndEightCountAsRegistered)
{
    for (const char* state : { "1", "5", "8" }) {
        Set("registration", state);
        EXPECT_TRUE(m_line->WaitNetworkRegistration(1)) << state;
    }
    // State 2 is never accepted, so every try is used and the result is false. The last state read
    // is still kept for the caller.
    Set("registration", "2"); // searching: every try is used
    EXPECT_FALSE(m_line->WaitNetworkRegistration(2));
    EXPECT_EQ(m_line->GetLastRegistrationState(), 2);
}

TEST_F(ModemLineTest, OperatorSelectionAndQuery)
{
    EXPECT_TRUE(m_line->SelectOperator(0));
    EXPECT_TRUE(m_line->SelectOperator(26201));
    // These expectations fix the exact text SelectOperator builds. Automatic selection is sent as
    // "000". A numeric code is sent as mode "001" and format "002", followed by the code in
    // quotes.
    EXPECT_TRUE(Heard("AT+COPS=000"));
    EXPECT_TRUE(Heard("AT+COPS=001,002,\"26201\""));
    Set("operator", "Test Net");
    std::string name;
    ASSERT_TRUE(m_line->GetCurrentOperator(name));
    EXPECT_EQ(name, "Test Net");
}

// Only certain rates count as standard. 115200 and 9600 are accepted, while 4800, 57600 and 0 are
// not.
TEST(ModemLineSpeeds, OnlyStandardSpeedsChangeThePort)
{
    EXPECT_TRUE(ModemLine::IsStandardSpeed(115200));
    EXPECT_TRUE(ModemLine::IsStandardSpeed(9600));
    EXPECT_FALSE(ModemLine::IsStandardSpeed(4800));
    EXPECT_FALSE(ModemLine::IsStandardSpeed(57600));
    EXPECT_FALSE(ModemLine::IsStandardSpeed(0));
}

} // namespace
