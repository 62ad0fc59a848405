// The parameter family's factory and shared execution, run by scripts: every
// mnemonic's argument-count rule, the mode letters, and the codes that make
// no object.
#include "MathTimerFixture.h"

#include "display/tests/DisplayFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

// With a stand-in main window for the screen parameters.
class ParamFamily : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        SetScreenHost(&m_host);
    }
    void TearDown() override
    {
        InstructionScriptFixture::TearDown();
        SetScreenHost(nullptr);
    }

    VekTest::StandInScreenHost m_host;
};

// A statement one token short of its mnemonic's rule, and one that meets it.
struct CountCase {
    std::string TooShort;
    std::string LongEnough;
};

TEST_F(ParamFamily, EveryMnemonicChecksItsArgumentCountBeforeAnythingRuns)
{
    // The statements that are long enough change nothing that matters to
    // the next (variables of the script, the temporary root).
    const std::vector<CountCase> cases = {
        {"PDL|G", "PDL|G|A1"},
        {"PFD|G|X", "PFD|G|X|A1"},
        {"PGC|G", "PGC|G|A1"},
        {"PGD|G", "PGD|G|A1"},
        {"PGL|G", "PGL|G|A1"},
        {"PGS|G", "PGS|G|VEK_AGENT|A1"},
        {"PGT|S", "PGT|S|"},
        {"PLG|G", "PLG|G|"},
        {"PSE", "PSE|"},
        {"PSF|G", "PSF|G|A1"},
        {"PST|G", "PST|G|A1"},
        {"PXS|G|%REG|HKEY_USERS\\K|N", "PXS|G|%REG|HKEY_USERS\\K|N|A1"},
    };
    std::string script;
    for (const CountCase& c : cases)
        script += c.TooShort + "\r\n" + c.LongEnough + "\r\n";
    // An odd count for PFD (mode and three more) passes its least count and
    // still fails; an even one is taken.
    script += "PFD|G|X|A1|Y\r\n";
    Start(script);
    ASSERT_TRUE(RunToEnd());
    std::vector<std::wstring> expected(cases.size() + 1, L"Bad number of parameters");
    EXPECT_EQ(Errors(), expected);
}

TEST_F(ParamFamily, ModeLettersChooseTheSideAndOnlyUpperCaseLettersCount)
{
    Start("PGS|S|VEK_AGENT|N\r\n"
          "PGS|G|VEK_AGENT|A1\r\n"
          "PGS|W|VEK_AGENT|Y\r\n"
          "PGS|R|VEK_AGENT|A2\r\n"
          "PGS||VEK_AGENT|N\r\n"   // empty: S
          "PGS|R|VEK_AGENT|A3\r\n"
          "PGS|g|VEK_AGENT|A4\r\n" // lower case: no mode
          "PGS|X|VEK_AGENT|A4\r\n"
          "PGC|s|1250\r\n"
          "PGC|G|A5\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #1", L"Invalid parameter #1",
                            L"Invalid parameter #1"}));
    // No runtime here makes an agent link, so the get answers "N" whatever
    // the flag; the flag itself is what the set changed.
    EXPECT_EQ(Variable("A1"), "N");
    EXPECT_EQ(Variable("A5"), "1252");
    EXPECT_FALSE(m_interpreter->GetAgentFlag());
}

TEST_F(ParamFamily, CodesOfPartsNotInTheRuntimeAndUnknownCodesMakeNoInstruction)
{
    Start("VMV|A1|before\r\n"
          "PZZ|S|x\r\n"
          "PCX|S|Link|Direct|a|b\r\n"
          "pgs|S|VEK_AGENT|N\r\n"
          "VMV|A1|after\r\n");
    ASSERT_TRUE(RunToEnd());
    // The execute loop passes over a line that makes no instruction.
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    EXPECT_EQ(Variable("A1"), "after");
    EXPECT_TRUE(m_interpreter->GetAgentFlag());
}

} // namespace
