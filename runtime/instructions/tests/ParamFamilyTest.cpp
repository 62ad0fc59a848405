// The parameter family's factory and shared execution, run by scripts: every
// mnemonic's argument-count rule, the mode letters, and the codes that make
// no object.
#include "MathTimerFixture.h"

#include "instructions/ParamFamily.h"
#include "instructions/ParamInstruction.h"
#include "interpreter/TVekTokenList.h"

#include "display/tests/DisplayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// The family's table as the factory gives it: which mnemonics make an
// object, which take a mode letter, and which token counts (mnemonic
// included) each one accepts.
TEST(ParamFamilyTable, EveryMnemonicsObjectModeAndArgumentCountRule)
{
    enum class Makes { Object, Nothing };
    struct Row {
        const char* Mnemonic;
        Makes Made;
        bool Mode;
        uint32_t Least;
        int Parity; // 0 any, 2 even, 1 odd
    };
    const std::vector<Row> rows = {
        {"PBE", Makes::Object, true, 3, 0}, {"PBS", Makes::Object, true, 4, 0},
        {"PCD", Makes::Object, true, 3, 0}, {"PCH", Makes::Object, true, 5, 0},
        {"PCP", Makes::Object, true, 4, 0}, {"PCX", Makes::Object, true, 5, 0},
        {"PDL", Makes::Object, true, 3, 0}, {"PFD", Makes::Object, true, 4, 2},
        {"PGC", Makes::Object, true, 3, 0}, {"PGD", Makes::Object, true, 3, 0},
        {"PGL", Makes::Object, true, 3, 0}, {"PGS", Makes::Object, true, 3, 0},
        {"PGT", Makes::Object, true, 3, 0}, {"PIN", Makes::Object, false, 1, 1},
        {"PKM", Makes::Object, false, 1, 1}, {"PLG", Makes::Object, true, 3, 0},
        {"PSA", Makes::Object, false, 1, 0}, {"PSC", Makes::Object, false, 1, 0},
        {"PSE", Makes::Object, false, 2, 0}, {"PSF", Makes::Object, true, 3, 0},
        // Reads its own mode letters ("D" among them), not the shared ones.
        {"PST", Makes::Object, false, 3, 0},
        // The voice parameters read their own mode letters too.
        {"PVS", Makes::Object, false, 3, 0}, {"PVV", Makes::Object, false, 4, 0},
        {"PXS", Makes::Object, true, 6, 0},
        // Codes outside the table, and letters compared as written.
        {"PZZ", Makes::Nothing, false, 0, 0}, {"Pgs", Makes::Nothing, false, 0, 0},
        {"PGs", Makes::Nothing, false, 0, 0}, {"PSS", Makes::Nothing, false, 0, 0},
    };
    TVekTokenList tokens;
    TVekVariableTable variables;
    for (const Row& row : rows) {
        const auto code = static_cast<uint16_t>((static_cast<uint8_t>(row.Mnemonic[1]) << 8)
            | static_cast<uint8_t>(row.Mnemonic[2]));
        std::unique_ptr<TVekFunction> made(CreateParamsFunction(code, tokens, variables));
        if (row.Made == Makes::Nothing) {
            EXPECT_EQ(made, nullptr) << row.Mnemonic;
            continue;
        }
        auto* params = dynamic_cast<TVekFctParams*>(made.get());
        ASSERT_NE(params, nullptr) << row.Mnemonic;
        EXPECT_EQ(params->HasMode(), row.Mode) << row.Mnemonic;
        for (uint32_t n = 1; n <= 12; ++n) {
            const bool parityMet = row.Parity == 0 || n % 2 == (row.Parity == 2 ? 0u : 1u);
            const bool accepted = n >= row.Least && parityMet;
            EXPECT_EQ(params->AcceptsTokenCount(n), accepted) << row.Mnemonic << " with " << n << " tokens";
        }
    }
}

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
          "PVS|S|Volume|5\r\n"
          "PVV|colors|Y|P|red\r\n"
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
