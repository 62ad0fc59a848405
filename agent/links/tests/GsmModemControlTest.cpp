// The GSM modem control against the modem stand-in: the SIM's PIN states,
// the network registration and the operator, and a PIN that is never sent.
#include "links/GsmModemControl.h"

#include "platform/terminal/ModemStandInSettings.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "tools/modem/ModemStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace Gsm = VekAgent::GsmModemControl;
using Platform::ModemStandInSettings;
using Platform::SimPinState;

class GsmModemControl : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto modem = ModemStandIn::Start(L"COM7:", L"GSM Module");
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
        ASSERT_TRUE(Gsm::OpenControl(L"COM7:"));
        ASSERT_TRUE(Gsm::OpenModemPort(L"COM7:", 115200));
    }
    void TearDown() override
    {
        Gsm::ClosePort();
        Gsm::CloseControl();
        m_modem.reset();
        TemporaryTerminalRoot::TearDown();
    }
    void Set(const char* name, const char* value)
    {
        auto settings = ModemStandInSettings::Load(L"COM7:");
        ASSERT_TRUE(settings.Ok());
        ASSERT_TRUE(settings->Set(name, value).Ok());
        ASSERT_TRUE(settings->Save(L"COM7:").Ok());
    }
    static bool PinSent()
    {
        const auto heard = ModemStandInSettings::ReadHeard(L"COM7:");
        return std::any_of(
            heard.begin(), heard.end(), [](const std::string& line) { return line.starts_with("AT+CPIN="); });
    }

    std::unique_ptr<ModemStandIn> m_modem;
};

TEST_F(GsmModemControl, TheSimIsUnlockedWithItsPinOnlyWhenItAsksForIt)
{
    EXPECT_TRUE(Gsm::ProbeModem());
    EXPECT_EQ(Gsm::PinState(), SimPinState::Ready);
    // With the SIM ready, unlocking succeeds without sending the PIN at all.
    EXPECT_TRUE(Gsm::UnlockSim(L"1234"));
    EXPECT_FALSE(PinSent());

    Set("pin", "2468");
    EXPECT_EQ(Gsm::PinState(), SimPinState::PinNeeded);
    // Once a PIN is set, a wrong one fails and the right one returns the SIM to Ready.
    EXPECT_FALSE(Gsm::UnlockSim(L"1357"));
    EXPECT_TRUE(Gsm::UnlockSim(L"2468"));
    EXPECT_EQ(Gsm::PinState(), SimPinState::Ready);
}

TEST_F(GsmModemControl, APinOfOtherThanFourToEightDigitsIsNeverSent)
{
    Set("pin", "2468");
    // Empty, too short, too long, non-digit, and a quote followed by CR LF and another command:
    // each is refused before anything reaches the modem.
    for (const wchar_t* pin : { L"", L"246", L"246813579", L"24a8", L"24\"\r\nATH" })
        EXPECT_FALSE(Gsm::EnterPin(pin)) << Platform::WideToUtf8(pin);
    EXPECT_FALSE(PinSent());
    // With "puk" on, the state reads `Unknown` and unlocking fails without sending the PIN.
    Set("puk", "on");
    EXPECT_EQ(Gsm::PinState(), SimPinState::Unknown);
    EXPECT_FALSE(Gsm::UnlockSim(L"2468"));
    EXPECT_FALSE(PinSent());
}

TEST_F(GsmModemControl, RegistrationAndOperator)
{
    Set("registration", "5");
    // A registration value of 5 counts as registered. Value 3 makes `WaitRegistered` fail, and the
    // state still reads 3.
    EXPECT_TRUE(Gsm::WaitRegistered(3));
    EXPECT_EQ(Gsm::GetRegistrationState(), 5);
    Set("registration", "3"); // refused
    EXPECT_FALSE(Gsm::WaitRegistered(2));
    EXPECT_EQ(Gsm::GetRegistrationState(), 3);

    Set("operator", "Far Net");
    std::wstring name;
    ASSERT_TRUE(Gsm::CurrentOperator(name));
    EXPECT_EQ(name, L"Far Net");
    // 0 and -5 both send the automatic selection, heard twice. A positive code sends a manual
    // selection with that code quoted.
    EXPECT_TRUE(Gsm::SelectOperator(0));
    EXPECT_TRUE(Gsm::SelectOperator(-5));
    EXPECT_TRUE(Gsm::SelectOperator(20810));
    const auto heard = ModemStandInSettings::ReadHeard(L"COM7:");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "AT+COPS=000"), 2);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "AT+COPS=001,002,\"20810\""), 1);
}

TEST_F(GsmModemControl, APortThatIsNotThereIsRefused)
{
    EXPECT_FALSE(Gsm::OpenControl(L"COM8:"));
    EXPECT_FALSE(Gsm::OpenModemPort(L"COM8:", 0));
    EXPECT_FALSE(Gsm::ProbeModem()); // the failed open closed the port
}

} // namespace
