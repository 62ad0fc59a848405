// Font styles: parsing descriptions, the fonts made from them, measuring and
// wrapping.
#include "screen/CFontStyle.h"

#include "platform/ui/gfx/FontLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each description is split at commas into face, size and style letters. A size of zero, an empty
// size, a fractional size or one too large for an int32 leaves the default size 10. Only
// upper-case B, I, U and S set bold (weight 700), italic, underline and strike-out. An unknown
// letter such as X is passed over and the letters after it still count. A fourth field is ignored,
// so "B,I" gives bold but not italic. An empty face stays empty, and the byte 0xE9 comes out as
// the wide character U+00E9.
TEST(CFontStyle, DescriptionsSetFaceSizeAndFlags)
{
    struct Case {
        const char* Description;
        const wchar_t* Face;
        int32_t Size;
        int32_t Weight;
        bool Italic;
        bool Underline;
        bool StrikeOut;
    };
    const Case cases[] = {
        {"Tahoma", L"Tahoma", 10, 400, false, false, false},
        {"Tahoma,12", L"Tahoma", 12, 400, false, false, false},
        {"Tahoma,0", L"Tahoma", 10, 400, false, false, false},
        {"Tahoma,", L"Tahoma", 10, 400, false, false, false},
        {"Tahoma,8.5", L"Tahoma", 10, 400, false, false, false},
        {"Courier New,8,BI", L"Courier New", 8, 700, true, false, false},
        {"Tahoma,8,b", L"Tahoma", 8, 400, false, false, false},
        {"Tahoma,8,XU", L"Tahoma", 8, 400, false, true, false},
        {"Tahoma,8,SUB", L"Tahoma", 8, 700, false, true, true},
        {"Tahoma,8,B,I", L"Tahoma", 8, 700, false, false, false},
        {"", L"", 10, 400, false, false, false},
        {",6", L"", 6, 400, false, false, false},
        {"Tahoma,99999999999999999999", L"Tahoma", 10, 400, false, false, false},
        {"Caf\xe9,9", L"Caf\u00e9", 9, 400, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Description);
        const CFontStyle style(c.Description);
        EXPECT_EQ(style.GetFace(), c.Face);
        EXPECT_EQ(style.GetSize(), c.Size);
        EXPECT_EQ(style.GetWeight(), c.Weight);
        EXPECT_EQ(style.IsItalic(), c.Italic);
        EXPECT_EQ(style.IsUnderline(), c.Underline);
        EXPECT_EQ(style.IsStrikeOut(), c.StrikeOut);
        // Every description in the table, the empty one included, still yields a font.
        ASSERT_NE(style.GetFont(), nullptr);
    }
}

// Each point size becomes a negative pixel height: 10 gives -13, 8 gives -10, 6 gives -8 and 12
// gives -16. The largest int32 size comes out as its own negation rather than a wrapped value.
TEST(CFontStyle, TheFontIsMadeAtTheSizeInPixelsOfTheScreen)
{
    const struct {
        const char* Description;
        int32_t Height;
    } cases[] = {{"Tahoma,10", -13}, {"Tahoma,8", -10}, {"Tahoma,6", -8}, {"Tahoma,12", -16}, {"Tahoma,2147483647", -2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Description);
        const CFontStyle style(c.Description);
        // The style's description and the font built from it carry the same height, and the
        // style's metrics are the font's metrics.
        EXPECT_EQ(style.GetDescription().Height, c.Height);
        EXPECT_EQ(style.GetFont()->GetDescription().Height, c.Height);
        EXPECT_EQ(style.GetMetrics().Height, style.GetFont()->GetMetrics().Height);
    }
    // Bold from the description reaches the metrics as weight 700.
    EXPECT_EQ(CFontStyle("Tahoma,10,B").GetMetrics().Weight, 700);
}

// Creating a font from attributes keeps at most 31 characters of the face. A shorter face and an
// empty face pass through unchanged.
TEST(CFontStyle, FontsByAttributesKeepThirtyOneCharactersOfTheFace)
{
    // 11 characters of "Courier New" plus 25 x's make 36, so five are cut.
    const std::wstring longFace = L"Courier New" + std::wstring(25, L'x'); // 36 characters
    const struct {
        std::wstring Face;
        std::wstring Kept;
    } cases[] = {{L"Tahoma", L"Tahoma"}, {longFace, longFace.substr(0, 31)}, {L"", L""}};
    for (const auto& c : cases) {
        // The arguments are height -16, weight 700, italic on, underline off and strike-out on.
        // Every case checks that each of them reaches the made font as given.
        const auto font = CreateFontByAttributes(-16, 700, true, false, true, c.Face);
        ASSERT_NE(font, nullptr);
        const Gfx::FontDescription& made = font->GetDescription();
        EXPECT_EQ(made.Face, c.Kept);
        EXPECT_EQ(made.Height, -16);
        EXPECT_EQ(made.Weight, 700);
        EXPECT_TRUE(made.Italic);
        EXPECT_FALSE(made.Underline);
        EXPECT_TRUE(made.StrikeOut);
    }
}

TEST(CFontStyle, ParsingAgainOnlySetsWhatItNamesAndACopyKeepsTheFields)
{
    const std::string text = "Tahoma,14,BU,trailing";
    // The U sits beyond the 11 characters of the slice, so underline stays off.
    CFontStyle style(TString(text.data(), 11)); // the slice "Tahoma,14,B"
    EXPECT_EQ(style.GetSize(), 14);
    EXPECT_EQ(style.GetWeight(), 700);
    EXPECT_FALSE(style.IsUnderline());
    // This second description names only a face and a size. The bold set by the first parse
    // survives.
    style.Parse(TString(std::string_view("Arial,9")));
    EXPECT_EQ(style.GetFace(), L"Arial");
    EXPECT_EQ(style.GetSize(), 9);
    EXPECT_EQ(style.GetWeight(), 700) << "bold stays: the description does not name it";

    // The copy must match the original field by field and also in its metrics and full
    // description.
    const CFontStyle copy(style);
    EXPECT_EQ(copy.GetFace(), L"Arial");
    EXPECT_EQ(copy.GetSize(), 9);
    EXPECT_EQ(copy.GetWeight(), 700);
    EXPECT_EQ(copy.GetMetrics().Height, style.GetMetrics().Height);
    EXPECT_EQ(copy.GetDescription(), style.GetDescription());
}

class Wrapping : public ::testing::Test {
protected:
    CFontStyle m_style{"Tahoma,10"};
    int32_t Width(std::wstring_view text) const { return m_style.GetTextExtent(text).Width; }
    int32_t LineHeight() const { return m_style.GetMetrics().Height; }
    // Half the average character width is the margin that a one-line text adds to its width.
    int32_t HalfAverage() const { return m_style.GetMetrics().AveCharWidth / 2; }
};

TEST_F(Wrapping, WordsBreakAtTheLastBlankThatFits)
{
    // Room for "one two " (the blank after "two" included).
    Gfx::Size size{Width(L"one two "), 0};
    // WrapText reads the width from size and writes back the height, two lines here. The width is
    // left as given.
    EXPECT_EQ(m_style.WrapText(L"one two three", size), L"one two\nthree");
    EXPECT_EQ(size, (Gfx::Size{Width(L"one two "), 2 * LineHeight()}));

    // Room for "one two" exactly, not the blank after it: the cut goes back to
    // the last blank inside what fits.
    size = {Width(L"one two"), 0};
    EXPECT_EQ(m_style.WrapText(L"one two three", size), L"one\ntwo\nthree");
    EXPECT_EQ(size.Height, 3 * LineHeight());
}

// CR LF becomes LF and an empty line between two lines is dropped. A leading newline is kept and
// counts as a line, and an empty text gives zero lines.
TEST_F(Wrapping, LineBreaksEndLinesAndBlankLinesDisappear)
{
    const struct {
        const wchar_t* Text;
        const wchar_t* Wrapped;
        int32_t Lines;
    } cases[] = {
        {L"first\r\nsecond", L"first\nsecond", 2},
        {L"a\n\nb", L"a\nb", 2},
        {L"\nabc", L"\nabc", 2},
        {L"abc", L"abc", 1},
        {L"", L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Text)));
        Gfx::Size size{200, 0};
        EXPECT_EQ(m_style.WrapText(c.Text, size), c.Wrapped);
        EXPECT_EQ(size.Height, c.Lines * LineHeight());
    }
}

// A text that fits on one line sets the width to its own extent plus half an average character,
// instead of keeping 200.
TEST_F(Wrapping, AOneLineTextIsItsOwnWidthAndAHalfCharacter)
{
    Gfx::Size size{200, 0};
    EXPECT_EQ(m_style.WrapText(L"short", size), L"short");
    EXPECT_EQ(size, (Gfx::Size{Width(L"short") + HalfAverage(), LineHeight()}));
}

// When even one character is wider than the room, each character takes its own line and the blank
// in "ab cd" disappears. The given width is kept.
TEST_F(Wrapping, AWidthNarrowerThanOneCharacterPutsOneCharacterOnEachLine)
{
    for (int32_t width : {0, 1, Width(L"W") - 1}) {
        SCOPED_TRACE(width);
        Gfx::Size size{width, 0};
        EXPECT_EQ(m_style.WrapText(L"WWW", size), L"W\nW\nW");
        EXPECT_EQ(size, (Gfx::Size{width, 3 * LineHeight()}));
        size = {width, 0};
        EXPECT_EQ(m_style.WrapText(L"ab cd", size), L"a\nb\nc\nd");
    }
}

// GetFitExtent reports in fit how many characters fit, and returns the extent of the whole text.
// At 1000 pixels all 13 characters fit.
TEST_F(Wrapping, TheFitExtentCutsBackToTheLastBlank)
{
    int32_t fit = -1;
    const Gfx::Size all = m_style.GetFitExtent(L"one two three", 1000, fit);
    EXPECT_EQ(fit, 13);
    EXPECT_EQ(all, (Gfx::Size{Width(L"one two three") + HalfAverage(), LineHeight()}));
    (void)m_style.GetFitExtent(L"one two three", Width(L"one tw"), fit);
    EXPECT_EQ(fit, 3) << "the blank starts the next line";
    (void)m_style.GetFitExtent(L"onetwothree", Width(L"onet"), fit);
    EXPECT_EQ(fit, 4) << "no blank: what fits";
}

} // namespace
