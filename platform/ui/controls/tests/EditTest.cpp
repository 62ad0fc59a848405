// The edit control: typing, editing keys, selection, limits, scrolling,
// styles and the stylus, read from the dump and the owner's notifications.
#include "ControlTestSupport.h"

#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/gfx/FontLibrary.h"

namespace {

using namespace ControlTest;

// Every edit has a border; the width sums below take one pixel from each side for it.
constexpr uint32_t kStyle = Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::WS_BORDER;
constexpr uint32_t kId = 5;

class EditTest : public ControlFixture {
protected:
    // Creates the fixture's edit with id 5, focuses it and clears the setup's notices so that
    // counts start at zero.
    void Make(uint32_t style, const Gfx::Rect& bounds = {10, 10, 130, 30}, const std::wstring& text = {})
    {
        ASSERT_TRUE(m_edit.Create(m_owner.GetHandle(), kId, bounds, kStyle | style, text));
        Ui::SetFocus(m_edit.GetHandle());
        Settle();
        m_owner.Notices.clear();
    }
    static std::string Text() { return Field(kId, "text"); }
    static std::string Sel() { return Field(kId, "sel"); }
    // Typed through key strokes, as a keyboard would (TranslateMessage makes the characters).
    void Keys(std::string_view keys)
    {
        for (char key : keys)
            ASSERT_TRUE(Ui::InjectKeystroke(static_cast<uint32_t>(key)));
        Settle();
    }
    size_t Count(uint16_t code) const
    {
        size_t count = 0;
        for (const auto& notice : Commands())
            count += notice.Code == code;
        return count;
    }
    // Pixel width of a text in the default font, from which the tests work out where text and
    // caret must lie.
    static int32_t Width(std::wstring_view text) { return Gfx::FontLibrary::GetDefaultFont()->GetTextExtent(text).Width; }
    Ui::Edit m_edit;
};

TEST_F(EditTest, TypingInsertsAtTheCaretAndTellsTheOwnerOfEachChange)
{
    Make(Ui::ES_AUTOHSCROLL);
    Keys("AB1");
    EXPECT_EQ(Text(), "\"ab1\"");
    EXPECT_EQ(Field(kId, "caret"), "3");
    EXPECT_EQ(Field(kId, "modified"), "1");
    EXPECT_EQ(Count(Ui::EN_CHANGE), 3u);
    EXPECT_EQ(Ui::GetWindowText(m_edit.GetHandle()), L"ab1");

    // Two Lefts take the caret from 3 to 1; X goes in there and the caret ends at 2.
    Key(Ui::VK_LEFT);
    Key(Ui::VK_LEFT);
    Type(L"X");
    EXPECT_EQ(Text(), "\"aXb1\"");
    EXPECT_EQ(Field(kId, "caret"), "2");
    Key(Ui::VK_HOME);
    Key(Ui::VK_DELETE);
    EXPECT_EQ(Text(), "\"Xb1\"");
    Key(Ui::VK_END);
    Key(Ui::VK_BACK);
    EXPECT_EQ(Text(), "\"Xb\"");
    Key(Ui::VK_RETURN); // one line: Enter is not text
    Key(Ui::VK_ESCAPE);
    EXPECT_EQ(Text(), "\"Xb\"");
    // Backspace at the start and Delete at the end change nothing.
    Key(Ui::VK_DELETE);
    Key(Ui::VK_HOME);
    Key(Ui::VK_BACK);
    EXPECT_EQ(Text(), "\"Xb\"");
    // Three changes from typing, then X, Delete and Backspace make 6; Enter, Escape and the two
    // edits at the ends add none.
    EXPECT_EQ(Count(Ui::EN_CHANGE), 6u);
}

TEST_F(EditTest, ShiftSelectsAndTypingReplacesTheSelection)
{
    Make(Ui::ES_AUTOHSCROLL, {10, 10, 130, 30}, L"hello world");
    EXPECT_EQ(Sel(), "0,0");
    // The anchor stays at 0: Shift+End selects all 11 characters and Shift+Left gives one back.
    Chord(Ui::VK_SHIFT, Ui::VK_END);
    EXPECT_EQ(Sel(), "0,11");
    Chord(Ui::VK_SHIFT, Ui::VK_LEFT);
    EXPECT_EQ(Sel(), "0,10");
    Key(Ui::VK_LEFT); // collapses to the selection's start
    EXPECT_EQ(Sel(), "0,0");
    Key(Ui::VK_RIGHT);
    // Right puts the caret at 1; two Shift+Rights select "el", which "E" replaces, leaving 10
    // characters for Control+A to select.
    Chord(Ui::VK_SHIFT, Ui::VK_RIGHT);
    Chord(Ui::VK_SHIFT, Ui::VK_RIGHT);
    EXPECT_EQ(Sel(), "1,3");
    Type(L"E");
    EXPECT_EQ(Text(), "\"hElo world\"");
    Chord(Ui::VK_CONTROL, 'A');
    EXPECT_EQ(Sel(), "0,10");
    EXPECT_EQ(Text(), "\"hElo world\"") << "Control+A types nothing";
    Key(Ui::VK_DELETE);
    EXPECT_EQ(Text(), "\"\"");

    // EM_SETSEL and EM_GETSEL from another thread.
    Ui::SetWindowText(m_edit.GetHandle(), L"abcdef");
    uint32_t start = 0;
    uint32_t end = 0;
    // EM_SETSEL is given 4 then 2; EM_GETSEL reports start 2 and end 4, while the caret sits at
    // the second value given. This thread serves until end is written, since the edit is handled
    // here.
    std::thread other([&] {
        (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_SETSEL, 4, 2);
        (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_GETSEL, reinterpret_cast<uintptr_t>(&start),
                                    reinterpret_cast<intptr_t>(&end));
    });
    UiTest::ServeUntil([&] { return end != 0; });
    other.join();
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(Field(kId, "caret"), "2") << "the caret is at the second position given";
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_SETSEL, 0, -1);
    EXPECT_EQ(Sel(), "0,6");
}

TEST_F(EditTest, TheLimitKeepsTypingAndPastingShortAndTellsTheOwner)
{
    Make(Ui::ES_AUTOHSCROLL);
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(Field(kId, "limit"), "4");
    // With limit 4, "5" and "6" are each refused with EN_MAXTEXT: 2 of those and 4 changes.
    Type(L"123456");
    EXPECT_EQ(Text(), "\"1234\"");
    EXPECT_EQ(Count(Ui::EN_MAXTEXT), 2u);
    EXPECT_EQ(Count(Ui::EN_CHANGE), 4u);

    // A replacement is cut to what fits; over a selection the selection's room counts.
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_SETSEL, 1, 3);
    const wchar_t pasted[] = L"abcdef";
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(pasted));
    EXPECT_EQ(Text(), "\"1ab4\"");
    EXPECT_EQ(Field(kId, "caret"), "3");
    EXPECT_EQ(Count(Ui::EN_MAXTEXT), 3u);

    // 0 is the largest limit; a text set longer than the limit is kept whole.
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_LIMITTEXT, 2, 0);
    // SetWindowText is not held to the limit of 2, so "longer" stays whole; limit 0 then reads
    // back as kLargestLimit.
    Ui::SetWindowText(m_edit.GetHandle(), L"longer");
    EXPECT_EQ(Text(), "\"longer\"");
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(Platform::SendMessage(m_edit.GetHandle(), Ui::EM_GETLIMITTEXT, 0, 0).Value(),
              static_cast<intptr_t>(Ui::Edit::kLargestLimit));
}

TEST_F(EditTest, StylesShapeWhatMayBeTyped)
{
    struct Case {
        const char* Name;
        uint32_t Style;
        std::wstring Initial;
        std::wstring Typed;
        std::string Text;
    };
    // Upper case converts the accented letter too; digits only drops letters, minus and point;
    // tab, escape and delete are dropped with no style; read-only keeps "start" against letters
    // and backspace.
    const Case cases[] = {
        {"upper case", Ui::ES_UPPERCASE, L"", L"abc\u00e9", "\"ABC\u00c9\""},
        {"lower case", Ui::ES_LOWERCASE, L"", L"AbC", "\"abc\""},
        {"digits only", Ui::ES_NUMBER, L"", L"a1-2.3", "\"123\""},
        {"control characters", 0, L"", L"a\tb\x1b\x7f", "\"ab\""},
        {"read-only", Ui::ES_READONLY, L"start", L"xyz\b", "\"start\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui::Edit edit;
        // Each case makes its own edit with id 6, gone at the end of the iteration.
        ASSERT_TRUE(edit.Create(m_owner.GetHandle(), 6, {10, 40, 200, 60}, kStyle | Ui::ES_AUTOHSCROLL | c.Style,
                                c.Initial));
        Ui::SetFocus(edit.GetHandle());
        Type(c.Typed);
        EXPECT_EQ(Field(6, "text"), c.Text);
    }
}

TEST_F(EditTest, AReadOnlyEditMovesItsCaretButKeepsItsText)
{
    Make(Ui::ES_READONLY | Ui::ES_AUTOHSCROLL, {10, 10, 130, 30}, L"fixed");
    EXPECT_EQ(Field(kId, "readonly"), "1");
    Key(Ui::VK_END);
    Key(Ui::VK_BACK);
    Key(Ui::VK_HOME);
    Key(Ui::VK_DELETE);
    // Keys still move the caret, and Shift+Right selects 0,1; the text, the modified flag and the
    // change count stay.
    Chord(Ui::VK_SHIFT, Ui::VK_RIGHT);
    Type(L"x");
    EXPECT_EQ(Text(), "\"fixed\"");
    EXPECT_EQ(Sel(), "0,1");
    EXPECT_EQ(Field(kId, "modified"), "0");
    EXPECT_EQ(Count(Ui::EN_CHANGE), 0u);
    // The program may still change it.
    const wchar_t replacement[] = L"F";
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(replacement));
    EXPECT_EQ(Text(), "\"Fixed\"");
}

TEST_F(EditTest, UpperCaseAppliesToSetTextToo)
{
    Make(Ui::ES_UPPERCASE);
    Ui::SetWindowText(m_edit.GetHandle(), L"mixed Case");
    EXPECT_EQ(Text(), "\"MIXED CASE\"");
    EXPECT_EQ(Ui::GetWindowText(m_edit.GetHandle()), L"MIXED CASE");
}

TEST_F(EditTest, SettingTheTextMovesTheCaretHomeAndClearsTheModifiedFlag)
{
    Make(Ui::ES_AUTOHSCROLL);
    Type(L"typed");
    EXPECT_EQ(Field(kId, "modified"), "1");
    m_owner.Notices.clear();
    // Setting the text sends one EN_CHANGE, clears modified and puts the selection at 0,0;
    // EM_SETMODIFY then sets the flag by hand.
    Ui::SetWindowText(m_edit.GetHandle(), L"set");
    EXPECT_EQ(Field(kId, "modified"), "0");
    EXPECT_EQ(Sel(), "0,0");
    EXPECT_EQ(Count(Ui::EN_CHANGE), 1u);
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_SETMODIFY, 1, 0);
    EXPECT_EQ(Platform::SendMessage(m_edit.GetHandle(), Ui::EM_GETMODIFY, 0, 0).Value(), 1);
}

TEST_F(EditTest, AutomaticHorizontalScrollingKeepsTheCaretInView)
{
    Make(Ui::ES_AUTOHSCROLL, {10, 10, 70, 30}); // 60 pixels wide: room for a few characters
    Type(L"abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Text(), "\"abcdefghijklmnopqrstuvwxyz\"");
    const int32_t scrolled = std::stoi(Field(kId, "scroll-x"));
    EXPECT_GT(scrolled, 0);
    const Gfx::Rect client = Ui::GetClientRect(m_edit.GetHandle());
    const Gfx::Point caret = m_edit.GetCaretPoint();
    EXPECT_GE(caret.X, Ui::Edit::kMargin);
    EXPECT_LT(caret.X, client.Right - Ui::Edit::kMargin);
    // The scroll equals the whole text's width less the room (client width minus both margins
    // minus 1), which leaves the caret at the room's right end; Home scrolls back to 0 and puts
    // the caret at the left margin, 1 pixel down.
    EXPECT_EQ(scrolled, Width(L"abcdefghijklmnopqrstuvwxyz") - (client.Width() - 2 * Ui::Edit::kMargin - 1));
    Key(Ui::VK_HOME);
    EXPECT_EQ(Field(kId, "scroll-x"), "0");
    EXPECT_EQ(Field(kId, "caret-at"), std::to_string(Ui::Edit::kMargin) + ",1");
}

TEST_F(EditTest, WithoutHorizontalScrollingOnlyWhatFitsIsTaken)
{
    // Without ES_AUTOHSCROLL typing stops at what fits; the room is 60 less 2 for the border, both
    // margins and 1.
    Make(0, {10, 10, 70, 30});
    Type(L"abcdefghijklmnopqrstuvwxyz");
    const std::string text = Text();
    ASSERT_GT(text.size(), 3u);
    // The dump text without its two quotes, widened character by character; all letters here are
    // ASCII.
    const std::wstring kept(text.begin() + 1, text.end() - 1);
    EXPECT_LT(kept.size(), 26u);
    EXPECT_LE(Width(kept), 60 - 2 - 2 * Ui::Edit::kMargin - 1);
    // The kept text plus one letter must be wider than the room less the width of "m", so the
    // typing stopped near the edge and not early.
    EXPECT_GT(Width(kept + L"x"), 60 - 2 - 2 * Ui::Edit::kMargin - 1 - Width(L"m"));
    EXPECT_EQ(Field(kId, "scroll-x"), "0");
    EXPECT_GT(Count(Ui::EN_MAXTEXT), 0u);
}

TEST_F(EditTest, RightAlignedTextEndsAtTheRightEdge)
{
    Make(Ui::ES_RIGHT | Ui::ES_AUTOHSCROLL, {10, 10, 130, 30});
    Type(L"42");
    const int32_t inner = 120 - 2; // the border takes a pixel on each side
    const int32_t room = inner - 2 * Ui::Edit::kMargin - 1;
    // Room is 118 less both margins and 1; after "42" the caret is at the room's right end, and
    // Home moves it one text width to the left, so the text ends at the right edge.
    EXPECT_EQ(m_edit.GetCaretPoint().X, Ui::Edit::kMargin + room);
    Key(Ui::VK_HOME);
    EXPECT_EQ(m_edit.GetCaretPoint().X, Ui::Edit::kMargin + room - Width(L"42"));
}

TEST_F(EditTest, ThePasswordStyleShowsStarsButKeepsTheText)
{
    Make(Ui::ES_PASSWORD | Ui::ES_AUTOHSCROLL, {10, 10, 130, 30});
    // A plain edit showing four real stars, the same size and exactly 30 pixels below the password
    // edit.
    Ui::Edit plain;
    ASSERT_TRUE(plain.Create(m_owner.GetHandle(), 6, {10, 40, 130, 60}, kStyle | Ui::ES_AUTOHSCROLL, L"****"));
    Type(L"abcd");
    Ui::SetFocus(m_owner.GetHandle()); // no caret in either
    Settle();
    EXPECT_EQ(Text(), "\"abcd\"");
    const Gfx::Surface screen = Ui::Display::Compose();
    int differing = 0;
    // The 120 by 20 pixels at both edits' tops must match, so "abcd" is drawn as the stars, while
    // more than 40 window-text pixels show something was drawn at all.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 120; ++x)
            differing += screen.GetColor(10 + x, 10 + y) != screen.GetColor(10 + x, 40 + y);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(CountColor({10, 10, 130, 30}, Ui::SystemColor::WindowText), 40);
}

TEST_F(EditTest, MultiLineTextBreaksOnEnterAndWrapsBetweenWords)
{
    Make(Ui::ES_MULTILINE | Ui::ES_AUTOVSCROLL, {10, 10, 110, 80});
    // Enter inserts a CR LF pair, so "ab", the break and "cd" make six characters and the caret
    // ends at 6.
    Keys("AB");
    Key(Ui::VK_RETURN);
    Keys("CD");
    EXPECT_EQ(Text(), "\"ab\\r\\ncd\"");
    EXPECT_EQ(Field(kId, "lines"), "2");
    // Up from column 2 of "cd" lands at column 2 of "ab", index 2; Down returns to 6; Home goes to
    // 4, and Backspace there removes CR and LF together.
    Key(Ui::VK_UP);
    EXPECT_EQ(Field(kId, "caret"), "2") << "straight up, at the end of the shorter line";
    Key(Ui::VK_DOWN);
    EXPECT_EQ(Field(kId, "caret"), "6");
    Key(Ui::VK_HOME);
    Key(Ui::VK_BACK); // the line break goes as one
    EXPECT_EQ(Text(), "\"abcd\"");
    EXPECT_EQ(Field(kId, "caret"), "2");

    Ui::SetWindowText(m_edit.GetHandle(), L"one two three four five six");
    const int lines = std::stoi(Field(kId, "lines"));
    EXPECT_GE(lines, 2);
    // Every line but the last is full to its last blank; no word is cut.
    std::wstring joined;
    // Each line, read through EM_LINEINDEX and EM_LINELENGTH, fits the room of 98 inner pixels
    // less margins and 1 once trailing blanks are dropped; joined, the lines give back the text,
    // so wrapping adds or loses nothing.
    for (int line = 0; line < lines; ++line) {
        const intptr_t start = Platform::SendMessage(m_edit.GetHandle(), Ui::EM_LINEINDEX, line, 0).Value();
        const intptr_t length = Platform::SendMessage(m_edit.GetHandle(), Ui::EM_LINELENGTH, start, 0).Value();
        const std::wstring text = m_edit.GetEditText().substr(start, length);
        EXPECT_LE(Width(text.substr(0, text.find_last_not_of(L' ') + 1)), 98 - 2 * Ui::Edit::kMargin - 1) << line;
        if (line + 1 < lines) {
            EXPECT_EQ(text.back(), L' ') << line;
        }
        joined += text;
    }
    EXPECT_EQ(joined, L"one two three four five six");
}

TEST_F(EditTest, AWordWiderThanTheBoxBreaksBetweenCharactersAndNeverLoops)
{
    Make(Ui::ES_MULTILINE | Ui::ES_AUTOVSCROLL, {10, 10, 20, 80}); // narrower than one character
    Type(L"wwwwww");
    // Each w gets a line of its own, 6 lines; an empty text still has one line.
    EXPECT_EQ(Field(kId, "lines"), "6");
    Ui::SetWindowText(m_edit.GetHandle(), L"");
    EXPECT_EQ(Field(kId, "lines"), "1");
}

TEST_F(EditTest, AutomaticVerticalScrollingFollowsTheCaretAndWithoutItLinesAreRefused)
{
    // Room for two lines and a little more, inside the border and the top margin.
    const int32_t lineHeight = Gfx::FontLibrary::GetDefaultFont()->GetMetrics().Height;
    // Border 2, top margin 1, two lines and half a line more: two whole lines show.
    const int32_t height = 2 + 1 + 2 * lineHeight + lineHeight / 2;
    Make(Ui::ES_MULTILINE | Ui::ES_AUTOVSCROLL, {10, 10, 110, 10 + height});
    for (int i = 0; i < 4; ++i) {
        Keys("X");
        Key(Ui::VK_RETURN);
    }
    EXPECT_EQ(Field(kId, "lines"), "5");
    EXPECT_EQ(Field(kId, "first-line"), "3");
    EXPECT_EQ(Field(kId, "caret-at"), std::to_string(Ui::Edit::kMargin) + "," + std::to_string(1 + lineHeight));
    Chord(Ui::VK_CONTROL, Ui::VK_HOME);
    EXPECT_EQ(Field(kId, "first-line"), "0");
    // Page Down from index 0 moves two lines down, past "x", CR LF, "x", CR LF, to index 6.
    Key(Ui::VK_NEXT);
    EXPECT_EQ(Field(kId, "caret"), "6") << "a page is the two lines shown";

    Ui::Edit fixed;
    // Without ES_AUTOVSCROLL a third line is refused: the second Enter does nothing and "c" joins
    // "b".
    ASSERT_TRUE(fixed.Create(m_owner.GetHandle(), 6, {10, 100, 110, 100 + height}, kStyle | Ui::ES_MULTILINE));
    Ui::SetFocus(fixed.GetHandle());
    Keys("A");
    Key(Ui::VK_RETURN);
    Keys("B");
    Key(Ui::VK_RETURN);
    Keys("C");
    EXPECT_EQ(Field(6, "text"), "\"a\\r\\nbc\"");
    EXPECT_EQ(Field(6, "lines"), "2");
}

TEST_F(EditTest, TheStylusPlacesTheCaretDragsASelectionAndDoubleTapSelectsAWord)
{
    Make(Ui::ES_AUTOHSCROLL, {10, 10, 200, 30}, L"alpha beta gamma");
    const Gfx::Point origin = Ui::ClientToScreen(m_edit.GetHandle(), {0, 0});
    const int32_t textLeft = origin.X + Ui::Edit::kMargin;
    // A tap just right of the middle of "b" puts the caret after it.
    const int32_t afterB = Width(L"alpha b");
    // afterB-1 is one pixel short of the end of "alpha b", past the middle of "b", so the caret
    // goes after it, to 7; EM_CHARFROMPOS agrees in client coordinates, and EM_POSFROMCHAR for 7
    // gives that end at y 1, while 17, past the 16 characters, gives -1.
    Tap({textLeft + afterB - 1, origin.Y + 5});
    EXPECT_EQ(Field(kId, "caret"), "7");
    EXPECT_EQ(Platform::SendMessage(m_edit.GetHandle(), Ui::EM_CHARFROMPOS, 0,
                                    Ui::MakePointParam(Ui::Edit::kMargin + afterB - 1, 5))
                  .Value(),
              7);
    EXPECT_EQ(Platform::SendMessage(m_edit.GetHandle(), Ui::EM_POSFROMCHAR, 7, 0).Value(),
              Ui::MakePointParam(Ui::Edit::kMargin + afterB, 1));
    EXPECT_EQ(Platform::SendMessage(m_edit.GetHandle(), Ui::EM_POSFROMCHAR, 17, 0).Value(), -1);

    // Drag from the start over "alpha".
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {textLeft, origin.Y + 5}));
    Settle();
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, {textLeft + Width(L"alpha"), origin.Y + 5}));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, {textLeft + Width(L"alpha"), origin.Y + 5}));
    Settle();
    EXPECT_EQ(Sel(), "0,5");
    // The clock moves past the double-tap time so that the next tap does not pair with the drag's
    // lift.
    Platform::AdvanceClock(Ui::kDoubleTapMs + 1);

    const Gfx::Point inGamma{textLeft + Width(L"alpha beta ga"), origin.Y + 5};
    // Two taps within the double-tap time inside "gamma" select the word, 11 to 16.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, inGamma));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, inGamma));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, inGamma));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, inGamma));
    Settle();
    EXPECT_EQ(Sel(), "11,16");
}

TEST_F(EditTest, ColoursAreAskedOfTheOwnerAsEditOrAsStaticWhenReadOnly)
{
    Make(Ui::ES_AUTOHSCROLL, {10, 10, 130, 30}, L"text");
    m_owner.Colors = Ui::ControlColors{0x0000FF, 0x00FFFF};
    m_owner.ColorQueries.clear();
    // Nothing changed on screen, so the edit is invalidated to paint again and ask for the new
    // colours: as an edit now and, once read-only, as static.
    Ui::InvalidateRect(m_edit.GetHandle(), std::nullopt, Ui::Erase::No);
    Settle();
    ASSERT_FALSE(m_owner.ColorQueries.empty());
    EXPECT_EQ(m_owner.ColorQueries.back(), Ui::WM_CTLCOLOREDIT);
    // 120,25 lies inside the edit past the text and shows the owner's background; the text's ink
    // near the left shows its first colour.
    EXPECT_EQ(Ui::Display::Compose().GetColor(120, 25), 0x00FFFFu);
    EXPECT_GT(CountColor({12, 12, 40, 28}, 0x0000FF), 10);
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::EM_SETREADONLY, 1, 0);
    Settle();
    EXPECT_EQ(m_owner.ColorQueries.back(), Ui::WM_CTLCOLORSTATIC);
}

TEST_F(EditTest, TheSelectionIsDrawnHighlightedWhileFocused)
{
    Make(Ui::ES_AUTOHSCROLL, {10, 10, 130, 30}, L"select me");
    m_edit.SelectAll();
    Settle();
    // The highlight colour fills the selection only while focused; losing the focus hides it but
    // keeps 0,9.
    EXPECT_GT(CountColor({12, 12, 128, 28}, Ui::SystemColor::Highlight), 50);
    Ui::SetFocus(m_owner.GetHandle());
    Settle();
    EXPECT_EQ(CountColor({12, 12, 128, 28}, Ui::SystemColor::Highlight), 0);
    EXPECT_EQ(Sel(), "0,9") << "the selection stays without the focus";
}

TEST_F(EditTest, AnOwnerMayDestroyTheEditWhenTheTextChanges)
{
    auto edit = std::make_unique<Ui::Edit>();
    ASSERT_TRUE(edit->Create(m_owner.GetHandle(), kId, {10, 10, 130, 30}, kStyle | Ui::ES_AUTOHSCROLL));
    Ui::SetFocus(edit->GetHandle());
    // The first character's EN_CHANGE deletes the edit from inside its own notification; the rest
    // of the typing must find no edit and leave no line with id 5.
    m_owner.OnNotice = [&](const Owner::Notice& notice) {
        if (notice.Code == Ui::EN_CHANGE)
            edit.reset();
    };
    Type(L"ab");
    EXPECT_EQ(edit, nullptr);
    EXPECT_EQ(DumpLineOf(kId), "");
}

} // namespace

namespace {

using namespace ControlTest;

class EditOwnBar : public ControlFixture {};

TEST_F(EditOwnBar, AMultiLineEditWithAVerticalBarShowsAndScrollsItsLines)
{
    const int32_t lineHeight = Gfx::FontLibrary::GetDefaultFont()->GetMetrics().Height;
    const int32_t height = 2 + 1 + 2 * lineHeight + lineHeight / 2; // two lines shown
    Ui::Edit edit;
    ASSERT_TRUE(edit.Create(m_owner.GetHandle(), 5, {10, 10, 150, 10 + height},
                            Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::WS_BORDER | Ui::WS_VSCROLL | Ui::ES_MULTILINE |
                                Ui::ES_AUTOVSCROLL,
                            L"1\r\n2\r\n3\r\n4\r\n5\r\n6"));
    Ui::SetFocus(edit.GetHandle());
    Settle();
    // The vertical bar an edit makes for itself is a child with kOwnVerticalBarId, found both in
    // the dump and by GetChildById.
    const uint32_t bar = Ui::kOwnVerticalBarId;
    EXPECT_NE(DumpLineOf(5).find(" vscroll"), std::string::npos);
    // Six lines give max 5, and two show at once, so page 2; the bar is 16 wide at the right of
    // the 138-pixel client and as tall as it.
    EXPECT_EQ(Field(bar, "max"), "5");
    EXPECT_EQ(Field(bar, "page"), "2");
    EXPECT_EQ(Field(bar, "pos"), "0");
    EXPECT_EQ(Field(bar, "rect"), "122,0,138,"+ std::to_string(height - 2));

    // The caret going down moves the bar.
    Chord(Ui::VK_CONTROL, Ui::VK_END);
    EXPECT_EQ(Field(5, "first-line"), "4");
    EXPECT_EQ(Field(bar, "pos"), "4");

    // The bar moves the lines, not the caret.
    const Gfx::Point up = Ui::ClientToScreen(Ui::GetChildById(edit.GetHandle(), bar), {8, 4});
    // Each tap near the top of the bar scrolls one line back, 4 to 2, while the caret stays at the
    // text's end, 16.
    Tap(up);
    Tap(up);
    EXPECT_EQ(Field(5, "first-line"), "2");
    EXPECT_EQ(Field(bar, "pos"), "2");
    EXPECT_EQ(Field(5, "caret"), "16");
    // Text never runs under the bar: the lines wrap before it.
    EXPECT_LE(edit.GetCaretPoint().X, 122);
}

} // namespace
