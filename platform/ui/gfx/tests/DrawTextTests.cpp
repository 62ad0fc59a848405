// DrawText against the pixels TextOut draws for the lines it should lay out,
// with the pinned Tahoma at -13 pixels (line height 16).
#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/Painter.h"

#include "Grid.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Gfx;
using GfxTest::Grid;

namespace {

// Line height of Tahoma at -13 pixels: each laid-out line starts this far below the one before.
constexpr int32_t kLine = 16;

// Each test draws once with DrawText and once with TextOut at the positions the layout should
// give, then compares the two letter grids; expected positions come from the font's own widths
// rather than fixed numbers.
class DrawTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto font = FontLibrary::CreateFont({-13, 400, false, false, false, L"Tahoma"});
        ASSERT_TRUE(font.Ok()) << font.GetError();
        m_font = font.Value();
    }

    // A 60 × 40 white surface with a painter in the test's font, black on white, transparent.
    std::string Draw(const std::function<void(Painter&)>& draw) const
    {
        Surface surface = Surface::Create(60, 40, kWhite);
        Painter painter(surface);
        painter.SetFont(m_font);
        painter.SetBackgroundMode(BackgroundMode::Transparent);
        draw(painter);
        return Grid(surface);
    }

    int32_t Width(std::wstring_view text) const { return m_font->GetTextExtent(text).Width; }

    std::shared_ptr<const Font> m_font;
};

TEST_F(DrawTextTest, AlignsASingleLineInTheRectangle)
{
    struct Case {
        uint32_t Format;
        int32_t X; // where the line should start within the 50 × 30 rectangle at (5, 5)
        int32_t Y;
    };
    const int32_t width = Width(L"Ab");
    // The rectangle is 50 × 30 at (5, 5). If "Ab" were 14 pixels wide, centring would give x = 5 +
    // 18 = 23 and right alignment 41; VCenter gives y = 5 + (30 - 16) / 2 = 12, and Bottom gives
    // 35 - 16 = 19.
    const Case cases[] = {
        {TextFormat::SingleLine, 5, 5},
        {TextFormat::SingleLine | TextFormat::Center, 5 + (50 - width) / 2, 5},
        {TextFormat::SingleLine | TextFormat::Right, 55 - width, 5},
        {TextFormat::SingleLine | TextFormat::VCenter, 5, 5 + (30 - kLine) / 2},
        {TextFormat::SingleLine | TextFormat::Bottom | TextFormat::Right, 55 - width, 35 - kLine},
        {TextFormat::VCenter | TextFormat::Center, 5 + (50 - width) / 2, 5}, // vertical placement needs a single line
    };
    for (const Case& c : cases) {
        Rect rect{5, 5, 55, 35};
        int32_t height = 0;
        const std::string drawn = Draw([&](Painter& p) { height = p.DrawText(L"Ab", rect, c.Format); });
        EXPECT_EQ(drawn, Draw([&](Painter& p) { p.TextOut({c.X, c.Y}, L"Ab"); })) << std::hex << c.Format;
        // With vertical placement the answer is the offset from the top to the text's bottom.
        EXPECT_EQ(height, (c.Format & TextFormat::SingleLine) ? c.Y - 5 + kLine : kLine) << std::hex << c.Format;
    }
}

TEST_F(DrawTextTest, WordBreakWrapsBetweenWordsAndCalcRectMeasuresTheBlock)
{
    // Two pixels wider than "one two", so that pair fits on one line and "three" does not.
    const int32_t maxWidth = Width(L"one two") + 2;
    Rect rect{0, 0, maxWidth, 40};
    const std::string drawn = Draw([&](Painter& p) { p.DrawText(L"one two three", rect, TextFormat::WordBreak); });
    EXPECT_EQ(drawn, Draw([&](Painter& p) {
                  p.TextOut({0, 0}, L"one two");
                  p.TextOut({0, kLine}, L"three");
              }));
    // CalcRect draws nothing and only resizes: the too-short bottom of 5 becomes two lines below
    // the top, and the right edge follows the wider line.
    Rect measured{3, 4, 3 + maxWidth, 5};
    EXPECT_EQ(Draw([&](Painter& p) { EXPECT_EQ(p.DrawText(L"one two three", measured, TextFormat::WordBreak | TextFormat::CalcRect), 2 * kLine); }),
              Draw([](Painter&) {}));
    EXPECT_EQ(measured, (Rect{3, 4, 3 + std::max(Width(L"one two"), Width(L"three")), 4 + 2 * kLine}));
}

TEST_F(DrawTextTest, AWordWiderThanTheLineStaysWholeUnlessItIsAnEditControl)
{
    const int32_t maxWidth = Width(L"abc");
    Rect rect{0, 0, maxWidth, 40};
    // NoClip lets the unbroken "abcdef" show past the rectangle's right edge on the first line.
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"abcdef gh", rect, TextFormat::WordBreak | TextFormat::NoClip); }),
              Draw([&](Painter& p) {
                  p.TextOut({0, 0}, L"abcdef");
                  p.TextOut({0, kLine}, L"gh");
              }));
    // EditControl instead breaks inside the word at the rectangle's width.
    EXPECT_EQ(Draw([&](Painter& p) {
                  p.DrawText(L"abcdef gh", rect, TextFormat::WordBreak | TextFormat::EditControl);
              }),
              Draw([&](Painter& p) {
                  p.TextOut({0, 0}, L"abc");
                  p.TextOut({0, kLine}, L"def");
              })); // the third line ("gh") would be cut by the bottom and is left out
}

TEST_F(DrawTextTest, LineBreaksStartNewLinesUnlessSingleLine)
{
    Rect rect{0, 0, 60, 40};
    const std::string twoLines = Draw([&](Painter& p) {
        p.TextOut({0, 0}, L"ab");
        p.TextOut({0, kLine}, L"cd");
    });
    // CR LF, LF and a lone CR each make exactly one break, so CR LF does not count as two.
    for (const wchar_t* text : {L"ab\r\ncd", L"ab\ncd", L"ab\rcd"})
        EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(text, rect, 0); }), twoLines);
    // SingleLine drops the break characters, joining the two parts.
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"ab\r\ncd", rect, TextFormat::SingleLine); }),
              Draw([&](Painter& p) { p.TextOut({0, 0}, L"abcd"); }));
}

TEST_F(DrawTextTest, EllipsesCutTheLineToFitTheWidth)
{
    // Room for "one two th..." but not for the whole text: the end ellipsis
    // cuts within the word, the word ellipsis at the blank before it.
    const int32_t maxWidth = Width(L"one two th...") + 1;
    // Checks that the width lies between the two cut points, so one more letter before the
    // ellipsis would not fit.
    ASSERT_LT(maxWidth, Width(L"one two thr..."));
    Rect rect{0, 0, maxWidth, 20};
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"one two three", rect, TextFormat::EndEllipsis); }),
              Draw([&](Painter& p) { p.TextOut({0, 0}, L"one two th..."); }));
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"one two three", rect, TextFormat::WordEllipsis); }),
              Draw([&](Painter& p) { p.TextOut({0, 0}, L"one two..."); }));
    // A text that fits is left alone.
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"one", rect, TextFormat::EndEllipsis); }),
              Draw([&](Painter& p) { p.TextOut({0, 0}, L"one"); }));
}

TEST_F(DrawTextTest, AmpersandUnderlinesTheNextCharacterUnlessNoPrefix)
{
    Rect rect{0, 0, 60, 20};
    const int32_t baseline = m_font->GetMetrics().Ascent;
    const int32_t underline = baseline + m_font->GetUnderlineOffset();
    // "&&" draws one ampersand, "&c" underlines c, and a trailing "&" draws nothing, so the text
    // drawn is "a&bcd" with an underline under c that starts at the width of "a&b" and is one line
    // thickness high.
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"a&&b&cd&", rect, 0); }), Draw([&](Painter& p) {
                  p.TextOut({0, 0}, L"a&bcd");
                  const int32_t left = Width(L"a&b");
                  p.FillRect({left, underline, left + Width(L"c"), underline + m_font->GetLineThickness()}, kBlack);
              }));
    // NoPrefix draws every ampersand as it stands.
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"a&&b", rect, TextFormat::NoPrefix); }),
              Draw([&](Painter& p) { p.TextOut({0, 0}, L"a&&b"); }));
}

TEST_F(DrawTextTest, TextIsClippedToTheRectangleUnlessNoClip)
{
    // The width of "a" plus one and a height of 8, less than the 16-pixel line, so the text is cut
    // on the right and at the bottom.
    Rect rect{0, 0, Width(L"a") + 1, 8};
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"abc", rect, 0); }), Draw([&](Painter& p) {
                  p.IntersectClip({0, 0, Width(L"a") + 1, 8});
                  p.TextOut({0, 0}, L"abc");
              }));
    EXPECT_EQ(Draw([&](Painter& p) { p.DrawText(L"abc", rect, TextFormat::NoClip); }),
              Draw([&](Painter& p) { p.TextOut({0, 0}, L"abc"); }));
}

// Unlike Draw, this leaves the background mode unset: each line's cell is filled from its left to
// its text width and one line high, not across the rectangle, as the white just right of "ab"
// shows.
TEST_F(DrawTextTest, OpaqueModeFillsEachLinesCellWithTheBackground)
{
    Surface surface = Surface::Create(60, 40, kWhite);
    Painter painter(surface);
    painter.SetFont(m_font);
    painter.SetBackgroundColor(0x808080);
    Rect rect{2, 2, 60, 40};
    painter.DrawText(L"ab\nc", rect, 0);
    EXPECT_EQ(surface.GetColor(2, 2), Color(0x808080));
    EXPECT_EQ(surface.GetColor(2 + Width(L"ab") - 1, 2 + kLine - 1), Color(0x808080));
    EXPECT_EQ(surface.GetColor(2 + Width(L"ab"), 2), kWhite);
    EXPECT_EQ(surface.GetColor(2 + Width(L"c"), 2 + kLine), kWhite);
    // Nothing is filled below the two lines.
    EXPECT_EQ(surface.GetColor(2, 2 + 2 * kLine), kWhite);
}

TEST_F(DrawTextTest, EmptyTextDrawsNothingAndMeasuresZero)
{
    Rect rect{1, 1, 30, 30};
    // Empty text returns 0 and touches no pixel.
    EXPECT_EQ(Draw([&](Painter& p) { EXPECT_EQ(p.DrawText(L"", rect, TextFormat::WordBreak), 0); }),
              Draw([](Painter&) {}));
    Rect measured{1, 1, 30, 30};
    Draw([&](Painter& p) { p.DrawText(L"", measured, TextFormat::CalcRect); });
    // CalcRect on empty text collapses the rectangle to its top-left corner.
    EXPECT_EQ(measured, (Rect{1, 1, 1, 1}));
}

} // namespace
