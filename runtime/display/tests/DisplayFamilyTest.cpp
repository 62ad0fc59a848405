// The display family's table (codes, argument counts, threads) and the
// shared evaluators of positions, sizes, attributes, tap actions and colours.
#include "DisplayFixture.h"

#include "display/TVekScrObjMessage.h"

#include "foundation/CVekFileLogicalCompare.h"
#include "foundation/TException.h"
#include "shell/ParseKeyName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VekTest::DisplayFixture;

// The fixture adds nothing. The name only groups these tests.
class DisplayFamily : public DisplayFixture {};

// A statement of the mnemonic with n - 1 arguments "1".
std::string Statement(const std::string& mnemonic, uint32_t n)
{
    // n counts tokens, the mnemonic included, so Statement("DBI", 3) is "DBI|1|1".
    std::string statement = mnemonic;
    for (uint32_t i = 1; i < n; ++i)
        statement += "|1";
    return statement;
}

TEST_F(DisplayFamily, ArgumentCountsOfEveryCode)
{
    struct Case {
        const char* Mnemonic;
        std::vector<uint32_t> Accepted; // token counts (mnemonic included) from 1 to 30
    };
    auto range = [](uint32_t from, uint32_t to) {
        std::vector<uint32_t> counts;
        for (uint32_t n = from; n <= to; ++n)
            counts.push_back(n);
        return counts;
    };
    // Some codes accept only patterns of counts. DMT, for example, takes 1 plus a multiple of 4
    // tokens, and DST takes 9, 10, 18, 19, 27 or 28.
    const std::vector<Case> cases = {
        {"DBI", range(9, 30)}, {"DBL", range(1, 30)}, {"DBM", {14, 17, 20, 23, 26, 29}}, {"DBT", range(8, 30)},
        {"DCB", range(14, 30)}, {"DCI", range(9, 30)}, {"DCL", range(2, 30)}, {"DCS", {1, 5}},
        {"DDI", range(9, 30)}, {"DEF", range(1, 30)}, {"DFB", range(7, 30)}, {"DFL", range(7, 30)},
        {"DGG", range(7, 30)}, {"DII", range(7, 30)}, {"DKB", range(9, 30)}, {"DLB", range(13, 30)},
        {"DLF", range(1, 30)}, {"DLH", range(1, 30)}, {"DMB", range(5, 30)},
        {"DML", {1, 3, 5, 7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
        {"DMT", {1, 5, 9, 13, 17, 21, 25, 29}}, {"DPB", range(8, 30)}, {"DPC", range(8, 30)}, {"DPI", range(5, 30)},
        {"DRB", range(14, 30)}, {"DSD", range(3, 30)}, {"DSE", range(1, 30)}, {"DSF", range(2, 30)},
        {"DSH", {4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29, 30}},
        {"DSI", range(9, 30)}, {"DST", {9, 10, 18, 19, 27, 28}}, {"DTI", range(9, 30)}, {"DWP", range(1, 30)},
        {"DZZ", range(5, 30)},
    };
    // 34 codes are listed, and each is checked at every count from 1 to 30.
    ASSERT_EQ(cases.size(), 34u);
    for (const Case& c : cases) {
        for (uint32_t n = 1; n <= 30; ++n) {
            const bool accepted = std::find(c.Accepted.begin(), c.Accepted.end(), n) != c.Accepted.end();
            // The code is built from the second and third letters only: "DBI" gives ('B' << 8) |
            // 'I'.
            const uint16_t code = static_cast<uint16_t>((c.Mnemonic[1] << 8) | c.Mnemonic[2]);
            EXPECT_EQ(AcceptsDisplayArgumentCount(code, n), accepted) << c.Mnemonic << " with " << n << " tokens";
        }
        // Every code makes an object, whatever its count; only Run checks.
        EXPECT_NE(Make(Statement(c.Mnemonic, 2)), nullptr) << c.Mnemonic;
    }
}

TEST_F(DisplayFamily, ACountThatDoesNotFitFailsBeforeAnythingRuns)
{
    // Seven arguments: the object is made, Run refuses it.
    TVekFunction* function = Make("DBI|1|1|1|1|1|1|1");
    ASSERT_NE(function, nullptr);
    EXPECT_THROW(function->Run(), TXCeptInterpreterBadParamsNumber);
    // DCS accepts only 1 or 5 tokens, and DST does not accept 7, so both throw in Run.
    EXPECT_THROW(Make("DCS|1|1")->Run(), TXCeptInterpreterBadParamsNumber);
    EXPECT_THROW(Make("DST|1|1|1|1|1|1|1")->Run(), TXCeptInterpreterBadParamsNumber);
}

TEST_F(DisplayFamily, UnknownCodesMakeNothing)
{
    // Matching is case-sensitive ("Dbi"). DXX, DAA, DZY and DSS are not among the 34 codes.
    for (const char* mnemonic : {"DXX", "DAA", "Dbi", "DZY", "DSS"})
        EXPECT_EQ(Make(std::string(mnemonic) + "|1"), nullptr) << mnemonic;
}

TEST_F(DisplayFamily, SixCodesRunOnTheInterpreterThread)
{
    for (const char* mnemonic : {"DBL", "DLF", "DLH", "DSD", "DSE", "DWP"})
        EXPECT_FALSE(Make(std::string(mnemonic) + "|1")->RunsOnUserInterfaceThread()) << mnemonic;
    for (const char* mnemonic : {"DST", "DMT", "DSF", "DEF", "DCS", "DCL", "DMB", "DBT", "DBI", "DZZ"})
        EXPECT_TRUE(Make(std::string(mnemonic) + "|1")->RunsOnUserInterfaceThread()) << mnemonic;
}

TEST_F(DisplayFamily, PositionsCountColumnsLinesOrPixels)
{
    struct Case {
        const char* Argument;
        int32_t OriginX, OriginY;
        double ScaleX, ScaleY;
        int32_t X, Y;
    };
    const Case cases[] = {
        {"1", 0, 0, 1.0, 1.0, 0, 0},           // column and line 1 start at the grid's origin
        {"12", 0, 0, 1.0, 1.0, 132, 176},      // 11 columns of 12, 11 lines of 16
        {"012", 0, 0, 1.0, 1.0, 11, 11},       // three characters count pixels from 1
        {"005", 0, 0, 1.0, 1.0, 4, 4},
        {"12", 7, 9, 1.0, 1.0, 139, 185},      // the script's origin moves them
        {"0", 7, 9, 2.0, 2.0, 0, 0},           // 0 is pixel 0: no origin, no scale
        {"000", 7, 9, 1.0, 1.0, 0, 0},
        {"3", 0, 0, 2.0, 1.5, 48, 48},         // scaled: 24 x 2, 32 x 1.5
        {"100", 5, 5, 0.75, 0.75, 79, 79},     // 99 x 0.75 = 74.25, truncated, then the origin
    };
    for (const Case& c : cases) {
        m_host.OriginX = c.OriginX;
        m_host.OriginY = c.OriginY;
        m_host.ScaleX = c.ScaleX;
        m_host.ScaleY = c.ScaleY;
        TVekFctDisplayV3& f = MakeDisplay(std::string("DST|") + c.Argument);
        EXPECT_EQ(f.EvalX(1), c.X) << c.Argument;
        EXPECT_EQ(f.EvalY(1), c.Y) << c.Argument;
    }
    // An absent argument is the script's origin.
    m_host.OriginX = 30;
    m_host.OriginY = 40;
    TVekFctDisplayV3& f = MakeDisplay("DST|1");
    EXPECT_EQ(f.EvalX(5), 30);
    EXPECT_EQ(f.EvalY(5), 40);
}

TEST_F(DisplayFamily, PositionsFollowTheTextGrid)
{
    TVekTextGrid::Set({10, 20, 3, 4});
    TVekFctDisplayV3& f = MakeDisplay("DST|3|003");
    EXPECT_EQ(f.EvalX(1), 3 + 20);
    EXPECT_EQ(f.EvalY(1), 4 + 40);
    EXPECT_EQ(f.EvalX(2), 2); // pixels ignore the grid
    EXPECT_EQ(f.EvalWidth(1), 30);
    EXPECT_EQ(f.EvalHeight(1), 60);
}

TEST_F(DisplayFamily, SizesCountColumnsLinesOrPixels)
{
    struct Case {
        const char* Argument;
        double Scale;
        int32_t Width, Height;
    };
    const Case cases[] = {
        {"10", 1.0, 120, 160}, {"100", 1.0, 100, 100}, {"0", 2.0, 0, 0}, {"1", 1.0, 12, 16},
        {"2", 0.5, 12, 16}, {"050", 1.5, 75, 75},
    };
    for (const Case& c : cases) {
        m_host.ScaleX = c.Scale;
        m_host.ScaleY = c.Scale;
        m_host.OriginX = 50; // never added to sizes
        TVekFctDisplayV3& f = MakeDisplay(std::string("DST|") + c.Argument);
        EXPECT_EQ(f.EvalWidth(1), c.Width) << c.Argument;
        EXPECT_EQ(f.EvalHeight(1), c.Height) << c.Argument;
        // Argument 4 is absent, and an absent size is 0.
        EXPECT_EQ(f.EvalWidth(4), 0) << "absent";
    }
}

TEST_F(DisplayFamily, ArgumentsThatAreNoNumbersAreBadParameters)
{
    // "x", "70000", "-1" and "1a" are each refused, and the exception names the refused argument's
    // number.
    TVekFctDisplayV3& f = MakeDisplay("DST|x|70000|-1|1a");
    for (uint32_t i = 1; i <= 4; ++i) {
        try {
            (void)(i % 2 == 0 ? f.EvalY(i) : f.EvalWidth(i));
            ADD_FAILURE() << "argument " << i << " was accepted";
        } catch (const TXCeptInterpreterBadParam& e) {
            EXPECT_EQ(e.GetParamNumber(), static_cast<int32_t>(i));
        }
    }
}

TEST_F(DisplayFamily, AttributeFlags)
{
    struct Case {
        const char* Statement;
        bool Show, Enable;
    };
    const Case cases[] = {
        {"DST|1", true, true},   // absent
        {"DST|", true, true},    // empty: 3
        {"DST|2", false, true},  // bit 1 only
        {"DST|1", true, false},  // bit 0 only
        {"DST|0", false, false},
        {"DST|7", true, true},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        TVekFctDisplayV3& f = MakeDisplay(cases[k].Statement);
        // The first case reads argument 3, which is absent. The others read argument 1: bit 0
        // shows and bit 1 enables, so "2" hides but enables and "1" shows but disables.
        const uint32_t i = k == 0 ? 3 : 1;
        EXPECT_EQ(f.EvalShowFlag(i), cases[k].Show) << cases[k].Statement;
        EXPECT_EQ(f.EvalEnableFlag(i), cases[k].Enable) << cases[k].Statement;
    }
    EXPECT_THROW((void)MakeDisplay("DST|x").EvalShowFlag(1), TXCeptInterpreterBadParam);
}

TEST(TapActions, ReadFromTheirArgument)
{
    using Kind = TapAction::Kind;
    struct Case {
        const char* Argument;
        TapAction Expected;
    };
    // "_G" needs at least one character after it. "_K" takes the rest of the field, semicolons
    // included. "_B;" looks at the second field.
    const Case cases[] = {
        {"_B;_GMENU", {Kind::Branch, "MENU"}},
        {"_GEND", {Kind::Branch, "END"}},
        {"_G", {Kind::None, ""}},            // fewer than 3 characters
        {"_B;_G", {Kind::None, ""}},
        {"_KF1;F2", {Kind::Keys, "F1;F2"}},  // "_K" keeps the whole argument
        {"_B;_KENTER", {Kind::Keys, "ENTER"}},
        {"_B", {Kind::None, ""}},
        {"", {Kind::None, ""}},
        {"MENU", {Kind::None, ""}},
        {"_X;_GMENU", {Kind::None, ""}},     // only "_B" moves to the second field
        {"_GA;B", {Kind::Branch, "A"}},      // the first field only
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTapAction(c.Argument), c.Expected) << c.Argument;
}

TEST_F(DisplayFamily, TapActionsAndTheBMarkerOfAStatement)
{
    // Argument 7 holds the tap action. Argument 12 is absent, so its action is None.
    TVekFctDisplayV3& f = MakeDisplay("DST|1|1|1|1|3|1|_B;_GNEXT|text");
    EXPECT_EQ(f.EvalTapAction(7), (TapAction{TapAction::Kind::Branch, "NEXT"}));
    EXPECT_EQ(f.EvalTapAction(12), TapAction{});
    EXPECT_TRUE(f.HasBMarker());
    EXPECT_FALSE(MakeDisplay("DST|1|1|1|1|3|1|_GNEXT|text").HasBMarker());
    EXPECT_TRUE(MakeDisplay("DST|1|1|1|1|3|1|_B").HasBMarker());
    // The B marker is read only from argument 7. With 7 tokens there is no argument 7, even though
    // "_B" is present.
    EXPECT_FALSE(MakeDisplay("DST|1|1|1|1|3|_B").HasBMarker()); // 7 tokens
}

TEST_F(DisplayFamily, AKeySequenceDeliversTheKeyOfEachPairOfCharacters)
{
    const auto key = [](const wchar_t* name) { return "key " + std::to_string(ParseKeyName(name)); };
    // "XQ" names no key (Q is no hexadecimal digit); the odd last character
    // is no pair.
    EXPECT_EQ(RunTapAction({TapAction::Kind::Keys, "F1A1XQ^C9"}), 1);
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{key(L"F1"), key(L"A1"), key(L"^C")}));
    EXPECT_NE(ParseKeyName(L"F1"), ParseKeyName(L"A1"));
    m_host.Calls.clear();
    EXPECT_EQ(RunTapAction({TapAction::Kind::Keys, ""}), 1);
    EXPECT_EQ(RunTapAction({}), 0);
    EXPECT_TRUE(m_host.Calls.empty());
}

TEST_F(DisplayFamily, FilterConditionsFromThreeArguments)
{
    struct Case {
        const char* Statement;
        uint32_t First;
        int32_t Result;
    };
    // 0 means the condition was added. Any other positive result is the number of the refused
    // argument: "=>" starting at argument 2 is argument 4. -1 means the statement ends before the
    // operator.
    const Case cases[] = {
        {"DZZ|F2|CABC|EQ", 1, 0},
        {"DZZ|x|F1|C5|>=", 2, 0},
        {"DZZ|C5|F1|<", 1, 0},   // a constant first is moved second
        {"DZZ|G2|CABC|EQ", 1, 1}, // the field is refused
        {"DZZ|F2||EQ", 1, 2},     // the value
        {"DZZ|F2|CABC|eq", 1, 3}, // the operator (case counts)
        {"DZZ|x|F1|C5|=>", 2, 4},
        {"DZZ|F2|CABC", 1, -1},   // the statement ends before the operator
        {"DZZ|x|F1|C5", 2, -1},
    };
    for (const Case& c : cases) {
        CVekFileLogicalCompare filter;
        EXPECT_EQ(MakeDisplay(c.Statement).LoadFilterCondition(c.First, filter), c.Result) << c.Statement;
    }
    // What was added is the filter's condition from then on.
    CVekFileLogicalCompare filter;
    // The same filter is loaded twice: first 5 < 6, which is true, then 7 < 6, which is false.
    ASSERT_EQ(MakeDisplay("DZZ|C5|C6|<").LoadFilterCondition(1, filter), 0);
    EXPECT_TRUE(filter.IsConstant());
    EXPECT_TRUE(filter.Evaluate(nullptr, 0));
    ASSERT_EQ(MakeDisplay("DZZ|C7|C6|<").LoadFilterCondition(1, filter), 0);
    EXPECT_FALSE(filter.Evaluate(nullptr, 0));
}

TEST(ColorSpecs, ThreeDecimalFieldsToAColourValue)
{
    struct Good {
        const char* Text;
        uint32_t Colour;
    };
    // The first field goes in the low byte: "1:2:3" is 0x030201 and "255:0:0" is 0x0000FF. Fields
    // after the third are ignored, and leading zeros are read.
    const Good good[] = {
        {"255:255:255", 0xFFFFFF}, {"0:0:0", 0}, {"255:0:0", 0x0000FF}, {"0:128:0", 0x008000},
        {"1:2:3", 0x030201}, {"10:20:30:whatever", 0x1E140A}, {"007:0:0", 7},
    };
    for (const Good& g : good) {
        EXPECT_EQ(ParseColorSpec(std::string_view(g.Text)), g.Colour) << g.Text;
        const std::string text = g.Text;
        EXPECT_EQ(ParseColorSpec(std::wstring(text.begin(), text.end())), g.Colour) << g.Text;
    }
    // Each of the first three fields must be digits only, from 0 to 255, and present, so empty
    // fields, signs, spaces and an overflowing 99999999999 all throw.
    for (const char* bad : {"255:255", "", "256:0:0", "0:300:0", "0:0:256", "a:0:0", "0:b:0", "0:0:c", "-1:0:0",
             "0:-1:0", ":0:0", "0::0", "1 :2:3", "99999999999:0:0"})
        EXPECT_THROW((void)ParseColorSpec(std::string_view(bad)), TException) << bad;
}

} // namespace
