// The screen parameters run by scripts in-process against a stand-in main
// window that records what they change: the logical screen, the default
// full-screen mode, the text grid, status elements, the status-bar mode and
// the second status bar's colours, and the argument errors of each.
#include "MathTimerFixture.h"

#include "display/tests/DisplayFixture.h"
#include "instructions/ParamScreenInstructions.h"

#include "platform/ui/Display.h"
#include "screen/TVekTextGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

// The stand-in main window with the screen parameters' values kept.
class ScreenParameterHost : public VekTest::StandInScreenHost {
public:
    bool SetScreenAspect(int32_t x, int32_t y, uint32_t width, uint32_t height) override
    {
        // Each call becomes one line of Calls in the form "aspect x,y widthxheight", so a test
        // compares the whole sequence of aspects the scripts asked for.
        Calls.push_back("aspect " + std::to_string(x) + "," + std::to_string(y) + " " +
            std::to_string(width) + "x" + std::to_string(height));
        // A zero size is refused here too, but the scripts below never get this far with one:
        // their zero sizes fail as argument errors and add no line to Calls.
        return width != 0 && height != 0;
    }
    void SetDefaultFullScreen(bool on) override { DefaultFullScreen = on; }
    [[nodiscard]] bool GetDefaultFullScreen() const override { return DefaultFullScreen; }
    void SetStatusBarMode(char letter) override
    {
        // The base's own handling runs first, which is where the "status bar" lines of Calls come
        // from; the letter is then kept so GetStatusBarMode reads back what was set.
        StandInScreenHost::SetStatusBarMode(letter);
        StatusBarMode = letter;
    }
    [[nodiscard]] char GetStatusBarMode() const override { return StatusBarMode; }
    void SetStatusElementMask(uint32_t mask) override { Calls.push_back("elements " + std::to_string(mask)); }
    [[nodiscard]] bool HasSecondStatusBar() const override { return HasBar; }
    void SetSecondStatusBarColours(uint32_t text, uint32_t background) override
    {
        char line[48];
        std::snprintf(line, sizeof line, "bar colours %06X on %06X", text, background);
        Calls.push_back(line);
    }
    // A colour unlike any the scripts give, so it shows in Calls exactly where the window's colour
    // was used: ";T" records background 123456.
    [[nodiscard]] uint32_t GetWindowColour() const override { return 0x123456; }

    // Starts on, so a get before any set reads "F".
    bool DefaultFullScreen = true;
    // Starts as 'N', the first value PST|G reads.
    char StatusBarMode = 'N';
    // The second-bar test turns this off to check that the colours are then neither parsed nor
    // passed on.
    bool HasBar = true;
};

class ParamScreen : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        // The text grid keeps its values outside the fixture, so it is reset on both sides of each
        // test to keep one test's grid from showing in the next.
        TVekTextGrid::Reset();
        SetScreenHost(&m_host);
    }
    void TearDown() override
    {
        InstructionScriptFixture::TearDown();
        SetScreenHost(nullptr);
        TVekTextGrid::Reset();
    }

    // Column width, line height, left and top origin.
    static std::vector<uint32_t> Grid()
    {
        // Packed in this order so a test can compare all four values at once against one vector.
        const TVekTextGridValues grid = TVekTextGrid::Get();
        return {grid.ColumnWidth, grid.LineHeight, grid.LeftOrigin, grid.TopOrigin};
    }

    ScreenParameterHost m_host;
};

TEST_F(ParamScreen, TheLogicalScreenTakesTheScreensSizeWhereTheScriptGivesNone)
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    const std::string whole = std::to_string(screen.Width) + "x" + std::to_string(screen.Height);
    // The script gives y, x, height and width: "PSA|10|20|160|120" is recorded as "aspect 20,10
    // 120x160". A missing value, or one that is not a number below 65536, takes the default, and
    // the defaults are the origin and the whole screen.
    Start("PSA\r\n"
          "PSA|10|20|160|120\r\n"
          "PSA|abc|70000||\r\n" // not numbers below 65536: the defaults
          "PSA|0|0|0\r\n"
          "PSA|||100|0\r\n"
          "PSA|||00\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #3", L"Invalid parameter #4",
                            L"Invalid parameter #3"}));
    // Three of the six lines give an explicit zero size; each one yields an error and adds nothing
    // to Calls.
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{"aspect 0,0 " + whole, "aspect 20,10 120x160",
                                "aspect 0,0 " + whole}));
}

TEST_F(ParamScreen, OnlyAnUpperCaseFAsksForFullScreenForms)
{
    Start("PSF|G|A1\r\n"
          "PSF|S|f\r\n"
          "PSF|G|A2\r\n"
          "PSF|S|F\r\n"
          "PSF|R|A3\r\n"
          "PSF|S|FF\r\n" // refused: stays on
          "PSF|G|A4\r\n"
          "PSF|S|\r\n"
          "PSF|G|A5\r\n"
          "PSF|G|50\r\n"); // a system variable receives nothing
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #2", L"Invalid parameter #2"}));
    // Only "F" turns full-screen forms on, while "f" and an empty value turn them off. A read
    // gives "F" or "W", and the refused "FF" keeps the earlier "F".
    EXPECT_EQ(Variable("A1") + Variable("A2") + Variable("A3") + Variable("A4") + Variable("A5"), "FWFFW");
}

TEST_F(ParamScreen, GridPairsGiveTheSecondFieldFirst)
{
    Start("PSC|GXY|8;16\r\n"
          "PSC|VOXY|3;4;99\r\n" // fields after the second are ignored
          "PSC\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    // "8;16" sets a column width of 16 and a line height of 8; "3;4" sets left 4 and top 3. The
    // bare PSC changes nothing.
    EXPECT_EQ(Grid(), (std::vector<uint32_t>{16, 8, 4, 3}));
}

TEST_F(ParamScreen, GridErrorsStopAtTheirPairAndKeepTheOnesBefore)
{
    Start("PSC|GXY|8\r\n"
          "PSC|gxy|8;16\r\n"
          "PSC|GXY\r\n"
          "PSC||8;16\r\n"
          "PSC|VOXY|1;2|XY|5;5\r\n"
          // Not all digits, a sign or more than 32 bits: 0.
          "PSC|GXY|x1;+7|VOXY|99999999999;\r\n"
          "PSC|VOXY|1;2|GXY|5\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #2", L"Invalid parameter #1",
                            L"Invalid parameter #2", L"Invalid parameter #1", L"Invalid parameter #3",
                            L"Invalid parameter #4"}));
    // The pairs before a failing pair stay applied. The sixth line sets everything to 0 without an
    // error, then the last line's VOXY sets left 2 and top 1 before its short GXY fails.
    EXPECT_EQ(Grid(), (std::vector<uint32_t>{0, 0, 2, 1}));
}

TEST(ParamScreenElements, NamesGiveTheirBitsOnceWhateverSurroundsThem)
{
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"batt;wifi", 3},
        {"0wifi", 1},
        {" 00batt ;x", 2},
        {"wifi;wifi", 1}, // a repeated name is no battery
        {"WIFI;Batt", 0}, // exact, lower case
        {"wi fi", 0},
        {"", 0},
    };
    // wifi gives bit 1 and batt bit 2, so "batt;wifi" gives 3 and a repeated name still gives 1.
    for (const auto& [names, mask] : cases)
        EXPECT_EQ(TVekFctParamsStatusElement::ParseElementMask(names), mask) << names;
}

TEST_F(ParamScreen, StatusElementsAndTheStatusBarMode)
{
    Start("PSE|batt;wifi\r\n"
          "PSE|\r\n"
          "PST|G|A1\r\n"
          "PST|S|2\r\n"
          "PST|G|A2\r\n"
          "PST|S|12\r\n" // more than one letter: nothing
          "PST||1\r\n"   // no mode letter: set
          "PST|R|A3\r\n"
          "PST|W|S\r\n"
          "PST|G|A4\r\n"
          "PST|g|A5\r\n"
          "PST|X|1\r\n"
          "PST|G|50\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #1", L"Invalid parameter #1",
                            L"Invalid parameter #2"}));
    // The reads are the initial 'N', then "2", then "1" from the line with no mode letter (a set),
    // then "S" from the W line, which sets as well. "12" left the mode unchanged.
    EXPECT_EQ(Variable("A1") + Variable("A2") + Variable("A3") + Variable("A4"), "N21S");
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{"elements 3", "elements 0", "status bar 2",
                                "status bar 1", "status bar S"}));
}

TEST_F(ParamScreen, SecondStatusBarColours)
{
    Start("PST|D|2|;T\r\n"
          "PST|D|2|255:0:0\r\n"
          "PST|D|2x| 0:0:255 ; 0:255:0 \r\n"
          "PST|D|2|0:0:0;8:8:8;\r\n" // an empty last field: the default background
          "PST|D|1|255:0:0\r\n"      // not the second bar: nothing
          "PST|D|2|red\r\n"
          "PST|D|2|T;300:0:0\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #3", L"Invalid parameter #3"}));
    // "255:0:0;T" in the program test shows the first field is the text colour and "T" is the
    // window's colour; the refused "red" and "300" lines add nothing.
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{"bar colours 000000 on 123456",
                                "bar colours 000000 on 0000FF", "bar colours FF0000 on 00FF00",
                                "bar colours 080808 on F0F0F0"}));
}

TEST_F(ParamScreen, WithoutASecondStatusBarItsColoursAreNotEvenRead)
{
    // Without the bar even "red", an error above, passes silently.
    m_host.HasBar = false;
    Start("PST|D|2|red\r\n"
          "PST|D|2|0:0:0\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    EXPECT_EQ(m_host.Calls, std::vector<std::string>{});
}

} // namespace
