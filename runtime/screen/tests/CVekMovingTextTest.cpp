// The moving text: its markup (lines, style tags, picture tags), the band it
// renders and how the band scrolls on the manual clock, under a window of the
// test thread.
#include "screen/CVekMovingText.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UiTest::Pump;

class Parent : public Ui::Window {};

constexpr uint32_t kRed = 0x0000FF; // 0x00BBGGRR

class MovingText : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        ASSERT_TRUE(m_parent.Create({L"Parent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
        m_styles.SetStyle(CVekStyles::Kind::Text, 12, "Tahoma,10;255:0:0;255:255:255");
        m_sources.Styles = &m_styles;
        m_sources.LoadPicture = [](std::string_view name) -> std::unique_ptr<CVekBitmap> {
            if (name != "strip.bmp")
                return nullptr;
            return std::make_unique<CVekBitmap>(Strip());
        };
    }
    void TearDown() override
    {
        m_band.Destroy();
        m_parent.Destroy();
        Platform::UseRealClock();
    }

    // Three frames of 4 x 2 pixels across: red, green, blue.
    static CVekBitmap Strip()
    {
        auto dib = Gfx::Dib::Create(12, 2, 24);
        EXPECT_TRUE(dib.Ok());
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 12; ++x)
                dib.Value().SetColor(x, y, x < 4 ? kRed : x < 8 ? 0x00FF00 : 0xFF0000);
        return CVekBitmap(std::move(dib.Value()));
    }
    // Black on white, so text pixels are easy to tell.
    const CVekStyles::CTextStyle& Plain()
    {
        m_styles.SetStyle(CVekStyles::Kind::Text, 1, "Tahoma,10;0:0:0;255:255:255");
        return m_styles.GetTextStyle(1);
    }
    bool Make(const std::string& markup, Gfx::Rect rect = {0, 0, 200, 40}, int32_t direction = 0, int32_t speed = 0,
        bool enabled = true)
    {
        return m_band.Create(markup, enabled, rect, direction, speed, Plain(), m_parent.GetHandle(), 5000, m_sources);
    }
    void Advance(uint32_t ms)
    {
        Platform::AdvanceClock(ms);
        Pump();
    }
    // The columns of row y (or of any row when y is -1) holding colour.
    std::vector<int32_t> Columns(uint32_t colour, int32_t fromY, int32_t toY) const
    {
        std::vector<int32_t> columns;
        const Gfx::Dib& picture = m_band.GetPicture().GetDib();
        for (int32_t x = 0; x < picture.GetWidth(); ++x) {
            for (int32_t y = fromY; y < toY; ++y) {
                if (picture.GetColor(x, y) == colour) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
    // The first and last column of a line's dark text pixels.
    std::pair<int32_t, int32_t> InkSpan(int32_t fromY, int32_t toY) const
    {
        int32_t first = -1;
        int32_t last = -1;
        const Gfx::Dib& picture = m_band.GetPicture().GetDib();
        for (int32_t x = 0; x < picture.GetWidth(); ++x) {
            for (int32_t y = fromY; y < toY; ++y) {
                if ((picture.GetColor(x, y) & 0xFF) < 0x80) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }

    Parent m_parent;
    CVekStyles m_styles;
    CVekMovingText::Sources m_sources;
    CVekMovingText m_band;
};

TEST_F(MovingText, MarkupMakesLines)
{
    struct Case {
        const char* Markup;
        std::vector<std::wstring> Lines;
    };
    const Case cases[] = {
        {"one;two", {L"one", L"two"}},
        {"a<!12!>b;c", {L"ab", L"c"}},                   // a style tag continues the line
        {";x", {L"", L"x"}},
        {"", {}},
        {"<!Istrip.bmp!>x", {L"[picture]x"}},              // a picture continues the line too
        {"x;<!Istrip.bmp!>", {L"x", L"[picture]"}},
        {"<!Istrip.bmp;x!>y", {L"y"}},                   // a field that is no number drops the tag
        {"<!Istrip.bmp;2;4;1;Q!>y", {L"y"}},             // so does another orientation letter
        {"<!Imissing.bmp!>y", {L"y"}},                   // and a picture that does not load
        {"open <!12 tag", {L"open <!12 tag"}},           // no end: plain text
        {"caf\xe9", {L"caf\u00e9"}},                    // the script's code page
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make(c.Markup)) << c.Markup;
        EXPECT_EQ(m_band.GetLineTexts(), c.Lines) << c.Markup;
    }
}

TEST_F(MovingText, LinesAreCentredAndStackedOnABandAtLeastTheWindowsSize)
{
    ASSERT_TRUE(Make("one;two", {0, 0, 200, 10}));
    const Gfx::Size size = m_band.GetPictureSize();
    EXPECT_EQ(size.Width, 200); // the window is wider than the text
    const int32_t lineHeight = Plain().GetTextExtent(L"one").Height;
    EXPECT_EQ(size.Height, 2 * lineHeight); // the text is taller than the window
    for (int32_t line = 0; line < 2; ++line) {
        const auto [first, last] = InkSpan(line * lineHeight, (line + 1) * lineHeight);
        ASSERT_GE(first, 0) << "line " << line;
        EXPECT_NEAR(first, 200 - 1 - last, 3) << "line " << line << " centred";
    }
    // A text wider than the window makes the band as wide as the text.
    const std::string wide(60, 'W');
    ASSERT_TRUE(Make(wide, {0, 0, 50, 40}));
    EXPECT_EQ(m_band.GetPictureSize().Width, Plain().GetTextExtent(std::wstring(60, L'W')).Width);
    EXPECT_EQ(m_band.GetPictureSize().Height, 40);
}

TEST_F(MovingText, StyleTagsChooseTheStyleOfTheTextAfterThem)
{
    ASSERT_TRUE(Make("plain text"));
    EXPECT_TRUE(Columns(kRed, 0, 40).empty());
    ASSERT_TRUE(Make("plain<!12!>red"));
    const std::vector<int32_t> red = Columns(kRed, 0, 40);
    ASSERT_FALSE(red.empty()) << "style 12 is red";
    const auto [first, last] = InkSpan(0, 40);
    EXPECT_GT(red.front(), first + 10) << "the plain part stays black";
    // An inline description, and a number without style (the default style).
    ASSERT_TRUE(Make("<!Tahoma,10;255:0:0!>red"));
    EXPECT_FALSE(Columns(kRed, 0, 40).empty());
    // A text is drawn on its own style's background: the reverse style's
    // black fills its cell's whole height, above the letters too.
    ASSERT_TRUE(Make("plain"));
    EXPECT_TRUE(Columns(0x000000, 0, 1).empty());
    ASSERT_TRUE(Make("plain<!9002!>reverse"));
    const std::vector<int32_t> black = Columns(0x000000, 0, 1);
    ASSERT_FALSE(black.empty());
    EXPECT_EQ(black.back() - black.front() + 1, static_cast<int32_t>(black.size())) << "one band";
    ASSERT_TRUE(Make("<!77!>default"));
    EXPECT_TRUE(Columns(kRed, 0, 40).empty());
    // A description that is no style is a bad text argument; the band keeps
    // what it had.
    try {
        (void)Make("x<!Tahoma,10;999:0:0!>y");
        ADD_FAILURE() << "a refused style tag";
    } catch (const TXCeptInterpreterBadParam& e) {
        EXPECT_EQ(e.GetParamNumber(), 8);
    }
    EXPECT_EQ(m_band.GetLineTexts(), std::vector<std::wstring>{L"default"});
}

TEST_F(MovingText, PictureTagsShowTheWholePictureOrOneFrame)
{
    // The whole strip, unscaled: 12 x 2 pixels, red at the left.
    ASSERT_TRUE(Make("<!Istrip.bmp!>", {0, 0, 20, 4}));
    std::vector<int32_t> red = Columns(kRed, 0, 4);
    ASSERT_EQ(red.size(), 4u);
    EXPECT_EQ(red.front(), 4); // centred: (20 - 12) / 2
    // Frame 3 of cells 2 high and 4 wide, across: the blue one alone.
    ASSERT_TRUE(Make("<!Istrip.bmp;2;4;3;H!>", {0, 0, 20, 4}));
    EXPECT_TRUE(Columns(kRed, 0, 4).empty());
    EXPECT_EQ(Columns(0xFF0000, 0, 4), (std::vector<int32_t>{8, 9, 10, 11}));
    // Frames run down unless told: in a strip one frame high the second
    // column is frame 2, and frame 4 lies beyond the strip.
    ASSERT_TRUE(Make("<!Istrip.bmp;2;4;2!>", {0, 0, 20, 4}));
    EXPECT_EQ(Columns(0x00FF00, 0, 4), (std::vector<int32_t>{8, 9, 10, 11}));
    EXPECT_THROW((void)Make("<!Istrip.bmp;2;4;4!>"), TException);
    // A frame above 1 without a cell size is a bad text argument.
    for (const char* markup : {"<!Istrip.bmp;;;3!>", "<!Istrip.bmp;2;0;3;H!>"}) {
        try {
            (void)Make(markup);
            ADD_FAILURE() << markup;
        } catch (const TXCeptInterpreterBadParam& e) {
            EXPECT_EQ(e.GetParamNumber(), 8) << markup;
        }
    }
}

TEST_F(MovingText, EachTickMovesOnePixelAndTheBandReentersFromTheOtherSide)
{
    struct Case {
        int32_t Direction;
        std::vector<Gfx::Point> Offsets; // after ticks 1, 2, then 41 and 42 (20 and 21 up or down)
    };
    // An empty text: the band is the window's 40 x 20.
    const Case cases[] = {
        {CVekMovingText::kLeft, {{-1, 0}, {-2, 0}, {40, 0}, {39, 0}}},
        {CVekMovingText::kRight, {{1, 0}, {2, 0}, {-40, 0}, {-39, 0}}},
        {CVekMovingText::kUp, {{0, -1}, {0, -2}, {0, 20}, {0, 19}}},
        {CVekMovingText::kDown, {{0, 1}, {0, 2}, {0, -20}, {0, -19}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make("", {0, 0, 40, 20}, c.Direction, 10)); // a step every 10 ms
        const bool across = c.Direction == CVekMovingText::kLeft || c.Direction == CVekMovingText::kRight;
        Advance(9);
        EXPECT_EQ(m_band.GetOffset(), (Gfx::Point{0, 0})) << c.Direction << ": not yet";
        Advance(1);
        EXPECT_EQ(m_band.GetOffset(), c.Offsets[0]) << c.Direction;
        Advance(10);
        EXPECT_EQ(m_band.GetOffset(), c.Offsets[1]) << c.Direction;
        const int32_t rest = across ? 41 : 21;
        for (int32_t tick = 2; tick < rest; ++tick)
            Advance(10);
        EXPECT_EQ(m_band.GetOffset(), c.Offsets[2]) << c.Direction << ": back in from the other side";
        Advance(10);
        EXPECT_EQ(m_band.GetOffset(), c.Offsets[3]) << c.Direction;
    }
}

TEST_F(MovingText, SpeedSetsThePeriodAndABandThatIsDisabledOrSlowStandsStill)
{
    ASSERT_TRUE(Make("x", {0, 0, 40, 20}, CVekMovingText::kLeft, 3)); // 100 / 3 = 33 ms
    Advance(32);
    EXPECT_EQ(m_band.GetOffset().X, 0);
    Advance(1);
    EXPECT_EQ(m_band.GetOffset().X, -1);
    // Speed 0 or a disabled band: no timer.
    for (const auto& [speed, enabled] : {std::pair{0, true}, std::pair{5, false}}) {
        ASSERT_TRUE(Make("x", {0, 0, 40, 20}, CVekMovingText::kLeft, speed, enabled));
        Advance(1000);
        EXPECT_EQ(m_band.GetOffset().X, 0) << speed << enabled;
    }
}

TEST_F(MovingText, PaintingHoldsTheNextStepAFullPeriodBack)
{
    ASSERT_TRUE(Make("x", {0, 0, 40, 20}, CVekMovingText::kLeft, 5)); // 20 ms
    (void)Ui::ShowWindow(m_band.GetHandle(), Ui::ShowMode::Show);
    Advance(15);
    (void)Ui::InvalidateRect(m_band.GetHandle(), std::nullopt, Ui::Erase::No);
    Pump(); // painted at 15 ms: the step comes at 35 ms
    Advance(5);
    EXPECT_EQ(m_band.GetOffset().X, 0);
    Advance(15);
    EXPECT_EQ(m_band.GetOffset().X, -1);
}

} // namespace
