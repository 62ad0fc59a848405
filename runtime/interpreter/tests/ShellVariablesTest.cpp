// The dynamic variables whose settings the application shell keeps: the
// buzzer frequency (64) and the application's version text (85). Scripts
// write system variables through VCP.
#include "InterpreterFixture.h"

#include "shell/ShellSettings.h"

#include <gtest/gtest.h>

namespace {

class ShellVariables : public VekTest::InterpreterFixture {
protected:
    void TearDown() override
    {
        ResetShellSettings();
        VekTest::InterpreterFixture::TearDown();
    }
};

TEST_F(ShellVariables, TheBuzzerFrequencyIsASettingInDecimal)
{
    MakeSystemProgram("VMV|A0|&64\r\n"
                      "VCP|64|1500|1252|1252\r\n"
                      "VMV|A1|&64\r\n"
                      "VCP|64|tone|1252|1252\r\n" // not a number: an error, the setting stays
                      "VMV|A2|&64\r\n");
    StartInterpreter();
    EXPECT_TRUE(m_shell.RunUntilQuit());
    ASSERT_EQ(m_shell.Boxes().size(), 1u); // the text that is no number
    EXPECT_EQ(Variable("A0"), "2000");
    EXPECT_EQ(Variable("A1"), "1500");
    EXPECT_EQ(Variable("A2"), "1500");
    EXPECT_EQ(GetBuzzerFrequency(), 1500);
}

TEST_F(ShellVariables, TheApplicationsVersionTextIsKeptToThirtyOneCharacters)
{
    MakeSystemProgram("VMV|A0|&85\r\n"
                      "VCP|85|App 2.1|1252|1252\r\n"
                      "VMV|A1|&85\r\n"
                      "VCP|85|0123456789012345678901234567890123456789|1252|1252\r\n"
                      "VMV|A2|&85\r\n");
    StartInterpreter();
    EXPECT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), Platform::WideToAnsi(m_shell.GetVersionText()).substr(0, 31));
    EXPECT_EQ(Variable("A1"), "App 2.1");
    EXPECT_EQ(Variable("A2"), "0123456789012345678901234567890");
}

} // namespace
