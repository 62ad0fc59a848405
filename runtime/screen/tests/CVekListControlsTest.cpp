// The list box, the file grid, the file list's footer and the combo box's
// drop-down: keys, wrap, letter search, scaled scrolling and placement,
// driven by messages on the test's own thread.
#include "screen/CVekComboBox.h"
#include "screen/CVekFileGrid.h"
#include "screen/CVekFileListCtrl.h"
#include "screen/CVekListBox.h"

#include "foundation/OpenDataFile.h"
#include "foundation/TFileDescription.h"
#include "foundation/TVekDatabase.h"
#include "platform/MessageQueue.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Counts what a control tells its owner.
struct ProbeOwner : IVekControlOwner {
    // Each code the control reports is counted and answered with 1. An empty map therefore means
    // nothing was reported.
    int32_t OnNotify(uint32_t code, uintptr_t) override
    {
        ++Counts[code];
        return 1;
    }
    void DescribeObject(Ui::DumpWriter&) const override {}
    std::map<uint32_t, int> Counts;
};

void Key(const Ui::Window& window, uint32_t key)
{
    (void)Platform::SendMessage(window.GetHandle(), Ui::WM_KEYDOWN, key, 0);
}

// Items are collected by index from 0, which is the order the list shows them in.
std::vector<std::wstring> Items(const CVekListBox& list)
{
    std::vector<std::wstring> items;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        items.push_back(list.GetItem(i));
    return items;
}

// --- The list box -----------------------------------------------------------------------------

class CVekListBoxTest : public ::testing::Test {
protected:
    // A list 5 rows of the default font high.
    void Make(std::vector<std::string> added, bool noWrap)
    {
        // The row height comes from the metrics of "Tahoma,10". The box is five rows plus two
        // pixels high, and the page-key cases treat five rows as fitting.
        const int32_t row = CVekStyles::CTextStyle("Tahoma,10").GetMetrics().Height;
        ASSERT_TRUE(m_list.Create(true, true, Gfx::Rect::FromSize(0, 0, 100, row * 5 + 2), CVekListStyleRef{}, noWrap,
            Ui::WindowHandle::None, 9));
        m_list.SetLetterSearch(true);
        for (const std::string& text : added)
            m_list.AddItem(text);
    }

    ProbeOwner m_owner;
    // The list reports to m_owner, and its second constructor argument is null.
    CVekListBox m_list{&m_owner, nullptr};
};

// AddItem puts each new entry at index 0, so adding a, b and c shows c, b, a.
TEST_F(CVekListBoxTest, NewEntriesGoInFront)
{
    Make({"a", "b", "c"}, false);
    EXPECT_EQ(Items(m_list), (std::vector<std::wstring>{L"c", L"b", L"a"}));
}

// The letters are added h down to a, so the list reads a to h over indexes 0 to 7. The default
// wraps at either end, while noWrap stops there, and Left acts like Up. A page move goes by the
// rows that fit, five here, and is clamped at 0 and at 7.
TEST_F(CVekListBoxTest, KeysMoveTheSelectionAndWrapUnlessTold)
{
    struct Case {
        const char* Name;
        bool NoWrap;
        int32_t From;
        uint32_t Key;
        int32_t To;
    } const cases[] = {
        {"down on the last wraps", false, 7, Ui::VK_DOWN, 0},
        {"down on the last stays", true, 7, Ui::VK_DOWN, 7},
        {"up on the first wraps", false, 0, Ui::VK_UP, 7},
        {"left on the first stays", true, 0, Ui::VK_LEFT, 0},
        {"page up near the top stops at 0", false, 2, Ui::VK_PRIOR, 0},
        {"page down near the end stops at the last", false, 5, Ui::VK_NEXT, 7},
        {"page down by the rows that fit", false, 0, Ui::VK_NEXT, 5},
        {"end", false, 1, Ui::VK_END, 7},
        {"home", false, 6, Ui::VK_HOME, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CVekListBox list(&m_owner, nullptr);
        const int32_t row = CVekStyles::CTextStyle("Tahoma,10").GetMetrics().Height;
        ASSERT_TRUE(list.Create(true, true, Gfx::Rect::FromSize(0, 0, 100, row * 5 + 2), CVekListStyleRef{}, c.NoWrap,
            Ui::WindowHandle::None, 9));
        for (const char* text : {"h", "g", "f", "e", "d", "c", "b", "a"})
            list.AddItem(text);
        list.SetSelection(c.From);
        Key(list, c.Key);
        EXPECT_EQ(list.GetSelection(), c.To);
        // After every key the selection must lie inside the visible window that starts at the top
        // row and spans the rows that fit.
        EXPECT_GE(list.GetSelection(), list.GetTopRow()); // made visible
        EXPECT_LT(list.GetSelection(), list.GetTopRow() + list.GetRowsThatFit());
    }
}

// On an empty list no key, the letter B included, selects anything or scrolls. None of them
// notifies the owner either.
TEST_F(CVekListBoxTest, KeysOnAnEmptyListSelectNothing)
{
    Make({}, false);
    for (uint32_t key : {Ui::VK_UP, Ui::VK_DOWN, Ui::VK_END, Ui::VK_PRIOR, Ui::VK_NEXT, Ui::VK_HOME, uint32_t('B')})
        Key(m_list, key);
    EXPECT_EQ(m_list.GetSelection(), -1);
    EXPECT_EQ(m_list.GetTopRow(), 0);
    EXPECT_TRUE(m_owner.Counts.empty());
}

TEST_F(CVekListBoxTest, LetterSearchFindsTheNextEntryOnceRound)
{
    Make({"Cherry", "banana", "", "Berry", "apple"}, false); // apple, Berry, "", banana, Cherry
    m_list.SetSelection(0);
    Key(m_list, 'B');
    EXPECT_EQ(m_list.GetSelection(), 1);
    Key(m_list, 'B');
    // The second B skips the empty entry and matches "banana", because the search ignores case.
    EXPECT_EQ(m_list.GetSelection(), 3); // lower case counts, the empty entry is passed
    Key(m_list, 'B');
    EXPECT_EQ(m_list.GetSelection(), 1); // round again
    Key(m_list, 'Z');
    // A letter that no entry starts with leaves the selection where it was.
    EXPECT_EQ(m_list.GetSelection(), 1); // none: stays
}

// The plain character x is reported as one character notification. The Enter character and the
// Return key each give an Enter notification, so two in all, and the Enter character is not
// counted as a character.
TEST_F(CVekListBoxTest, CharactersAndEnterGoToTheOwner)
{
    Make({"a"}, false);
    (void)Platform::SendMessage(m_list.GetHandle(), Ui::WM_CHAR, L'x', 0);
    (void)Platform::SendMessage(m_list.GetHandle(), Ui::WM_CHAR, L'\r', 0);
    Key(m_list, Ui::VK_RETURN);
    EXPECT_EQ(m_owner.Counts[CVekListBox::kNotifyCharacter], 1);
    EXPECT_EQ(m_owner.Counts[CVekListBox::kNotifyEnter], 2);
}

// With 40000 rows the scroll bar runs only up to kScrollLimit, and positions are scaled to rows.
// The thumb at the limit shows the last page.
TEST_F(CVekListBoxTest, ALongListScrollsInProportion)
{
    Make({}, false);
    for (int i = 0; i < 40000; ++i)
        m_list.AddItemText(std::to_wstring(i));
    const int32_t rows = m_list.GetRowsThatFit();
    (void)Platform::SendMessage(m_list.GetHandle(), Ui::WM_VSCROLL,
        (uintptr_t(CVekListBox::kScrollLimit) << 16) | Ui::SB_THUMBPOSITION, 0);
    EXPECT_EQ(m_list.GetTopRow(), 40000 - rows); // the last page
    // Position 16383 maps to row 16383 x 39999 / 32767 in integer division, which is 19998, near
    // the middle.
    EXPECT_EQ(CVekListBox::RowOfPosition(16383, 40000), 16383 * 39999 / 32767);
    EXPECT_EQ(CVekListBox::PositionOfRow(39999, 40000), 32767);
    // For a list as short as 100 rows, a position is the row itself.
    EXPECT_EQ(CVekListBox::RowOfPosition(10, 100), 10); // short lists: the row itself
    const auto info = Ui::GetScrollInfo(m_list.GetHandle());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Max, CVekListBox::kScrollLimit);
}

TEST_F(CVekListBoxTest, SelectStringMakesTheEntryVisible)
{
    Make({"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"}, false);
    EXPECT_TRUE(m_list.SelectString(L"x1"));
    // x1 was added first, so it ends up last, at index 8. Selecting it scrolls the list down to
    // show it.
    EXPECT_EQ(m_list.GetSelection(), 8);
    EXPECT_GT(m_list.GetTopRow(), 0);
    EXPECT_FALSE(m_list.SelectString(L"x0"));
    // A string that no entry matches returns false and leaves the selection alone.
    EXPECT_EQ(m_list.GetSelection(), 8);
}

// --- The file grid ------------------------------------------------------------------------------

class CVekFileGridTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // The description for "g" has '|' between fields and CR LF after each record, and it
        // points at \g.dat in the temporary root.
        m_description = std::make_unique<TFileDescription>(L"g", '|', "\r\n");
        m_description->SetFullPath(L"\\g.dat");
        // The grid opens its data file through this static hook. The lambda captures this and
        // reads m_description each time it runs.
        CVekFileGrid::SetDataFileOpener([this](std::wstring_view) { return OpenDataFile(*m_description); });
    }
    void TearDown() override
    {
        // The hook is cleared before the description is reset, so no opener is left reading a
        // freed description.
        CVekFileGrid::SetDataFileOpener(nullptr);
        m_description.reset();
        TemporaryTerminalRoot::TearDown();
    }
    // A delimited file of count records "key<i>|<i>".
    void Write(uint32_t count)
    {
        std::string content;
        for (uint32_t i = 0; i < count; ++i)
            content += "key" + std::to_string(i) + "|" + std::to_string(i) + "\r\n";
        MakeFile("g.dat", content);
    }
    // A grid 10 rows high (no caption row, no grid lines).
    std::unique_ptr<CVekFileGrid> Make(bool wrap, bool verticalBar = false)
    {
        // The columns show fields 0 and 2. These records have only fields 0 and 1, so the second
        // column is empty text, as the dump check further down expects.
        auto grid = std::make_unique<CVekFileGrid>(L"g", &m_owner, CVekFileLogicalCompare());
        (void)grid->AddColumn(nullptr, 0, 60);
        (void)grid->AddColumn(nullptr, 2, 60);
        GridStyleSet styles;
        const int32_t row = CVekStyles::CTextStyle("Tahoma,10").GetMetrics().Height;
        // The grid is ten rows high, and the vertical bar and wrap-around come from the arguments.
        EXPECT_TRUE(grid->Create(Ui::WS_CHILD | Ui::WS_VISIBLE, Gfx::Rect::FromSize(0, 0, 140, row * 10),
            styles, false, verticalBar, false, 0, Ui::WindowHandle::None, 3, wrap));
        return grid;
    }

    ProbeOwner m_owner;
    std::unique_ptr<TFileDescription> m_description;
};

// An empty file takes no key and no scroll message. Row and top stay 0, the current record is -1,
// and even Return notifies nothing.
TEST_F(CVekFileGridTest, AnEmptyFileTakesNoKeyAndChoosesNothing)
{
    Write(0);
    auto grid = Make(true);
    EXPECT_EQ(grid->GetRowCount(), 0u);
    for (uint32_t key : {Ui::VK_PRIOR, Ui::VK_NEXT, Ui::VK_END, Ui::VK_HOME, Ui::VK_UP, Ui::VK_DOWN, Ui::VK_RETURN})
        Key(*grid, key);
    (void)Platform::SendMessage(grid->GetHandle(), Ui::WM_VSCROLL, Ui::SB_PAGEUP, 0);
    (void)Platform::SendMessage(grid->GetHandle(), Ui::WM_VSCROLL, Ui::SB_LINEDOWN, 0);
    EXPECT_EQ(grid->GetCurrentRow(), 0u);
    EXPECT_EQ(grid->GetTopRow(), 0u);
    EXPECT_EQ(grid->GetCurRecord(), -1);
    EXPECT_TRUE(m_owner.Counts.empty());
}

TEST_F(CVekFileGridTest, UpAndDownWrapOnlyWithWrapAround)
{
    Write(25);
    // Each pass builds a fresh grid, so it starts on row 0. Up from the first row and Down from
    // the last wrap only when wrap is on.
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrap" : "no wrap");
        auto grid = Make(wrap);
        Key(*grid, Ui::VK_UP);
        EXPECT_EQ(grid->GetCurrentRow(), wrap ? 24u : 0u);
        Key(*grid, Ui::VK_END);
        Key(*grid, Ui::VK_DOWN);
        EXPECT_EQ(grid->GetCurrentRow(), wrap ? 0u : 24u);
    }
}

TEST_F(CVekFileGridTest, PagesMoveByTheVisibleRowsAndStopAtTheEnds)
{
    Write(25);
    auto grid = Make(false);
    ASSERT_EQ(grid->GetVisibleRows(), 10);
    Key(*grid, Ui::VK_END);
    EXPECT_EQ(grid->GetCurrentRow(), 24u);
    // End shows the last page: with 25 rows and 10 visible, the top row is 15.
    EXPECT_EQ(grid->GetTopRow(), 15u);
    Key(*grid, Ui::VK_PRIOR);
    // Page Up moves by the 10 visible rows: 24 becomes 14, then 4, then stops at 0.
    EXPECT_EQ(grid->GetCurrentRow(), 14u);
    Key(*grid, Ui::VK_PRIOR);
    Key(*grid, Ui::VK_PRIOR);
    EXPECT_EQ(grid->GetCurrentRow(), 0u);
    EXPECT_EQ(grid->GetTopRow(), 0u);
    Key(*grid, Ui::VK_NEXT);
    Key(*grid, Ui::VK_NEXT);
    Key(*grid, Ui::VK_NEXT);
    // Three Page Downs go 0 to 10 to 20, then stop at the last row, 24.
    EXPECT_EQ(grid->GetCurrentRow(), 24u);
    Key(*grid, Ui::VK_RETURN);
    EXPECT_EQ(m_owner.Counts[CVekFileGrid::kNotifyEnter], 1);
    // With no filter, the row number and the record number are the same.
    EXPECT_EQ(grid->GetCurRecord(), 24);
}

TEST_F(CVekFileGridTest, TheThumbAtTheEndOfAHundredThousandRowsShowsTheLastPage)
{
    Write(100000);
    auto grid = Make(false, true);
    (void)Platform::SendMessage(grid->GetHandle(), Ui::WM_VSCROLL,
        (uintptr_t(CVekFileGrid::kScrollLimit) << 16) | Ui::SB_THUMBPOSITION, 0);
    // With 100000 rows, the thumb at the scroll limit shows the last ten rows.
    EXPECT_EQ(grid->GetTopRow(), 100000u - 10u);
    (void)Platform::SendMessage(grid->GetHandle(), Ui::WM_VSCROLL, (uintptr_t(16384) << 16) | Ui::SB_THUMBTRACK, 0);
    // Dragging the thumb moves the view too. Position 16384 scaled by 99999 / 32767 and truncated
    // gives top row 50001.
    EXPECT_EQ(grid->GetTopRow(), static_cast<uint32_t>(16384 * (1.0 / 32767) * 99999));
    const std::string dump = Ui::DumpWindows();
    // The dump lists the top row with its record number, its key text and an empty second column.
    EXPECT_NE(dump.find("row " + std::to_string(grid->GetTopRow()) + " record=" + std::to_string(grid->GetTopRow())
                  + " \"key" + std::to_string(grid->GetTopRow()) + "\" \"\""),
        std::string::npos)
        << dump.substr(0, 2000);
}

TEST_F(CVekFileGridTest, FindRecordSelectsTheFirstBeginningWithTheText)
{
    Write(30);
    auto grid = Make(false);
    // FindRecord selects the first record whose given field begins with the text. For "key2" that
    // is record 2, which comes before key20.
    grid->FindRecord(0, L"key2");
    EXPECT_EQ(grid->GetCurRecord(), 2);
    grid->FindRecord(1, L"17");
    EXPECT_EQ(grid->GetCurRecord(), 17);
    grid->FindRecord(0, L"nothing");
    // A text that no record begins with moves the selection back to record 0 rather than leaving
    // it.
    EXPECT_EQ(grid->GetCurRecord(), 0);
    grid->SetCurRecord(9);
    grid->FindRecord(64, L"key1"); // no such key field: nothing happens
    EXPECT_EQ(grid->GetCurRecord(), 9);
    grid->FindRecord(1, std::wstring(600, L'1')); // cut to 511 before the "*"
    // The long search text matches no record, so the selection goes to record 0, just as for
    // "nothing".
    EXPECT_EQ(grid->GetCurRecord(), 0);
}

// The columns are added without creating the window. A column with no caption is named after its
// field number plus one, so field 2 becomes "Field 3".
TEST_F(CVekFileGridTest, AColumnWithoutCaptionIsNamedAfterItsField)
{
    Write(1);
    CVekFileGrid grid(L"g", &m_owner, CVekFileLogicalCompare());
    ASSERT_EQ(grid.AddColumn(nullptr, 2, 40), 1);
    const std::string caption = "Count";
    ASSERT_EQ(grid.AddColumn(&caption, 0, 40), 1);
    EXPECT_EQ(grid.GetColumns()[0].Caption, "Field 3");
    EXPECT_EQ(grid.GetColumns()[1].Caption, "Count");
}

TEST_F(CVekFileGridTest, AFilterShowsOnlyTheRecordsThatPass)
{
    Write(20);
    CVekFileLogicalCompare filter;
    // For these records the condition admits only records 15 to 19.
    ASSERT_EQ(filter.AddCondition(L"F2", L"C15", L">="), CVekFileLogicalCompare::kAdded);
    CVekFileGrid grid(L"g", &m_owner, filter);
    EXPECT_EQ(grid.GetRowCount(), 5u);
    // Rows count only the records that pass the filter, so row 0 is record 15.
    EXPECT_EQ(grid.RecordOfRow(0), 15);
    grid.SetCurRecord(17);
    EXPECT_EQ(grid.GetCurrentRow(), 2u);
    // Record 3 does not pass the filter, so the current row falls back to 0.
    grid.SetCurRecord(3); // filtered out: the first row
    EXPECT_EQ(grid.GetCurrentRow(), 0u);
}

// --- The file list's footer ---------------------------------------------------------------------

TEST(CVekFileListCtrl, FooterTemplatesGiveFixedFormatsOnly)
{
    // Every Row or Record element is formatted here as 3 at its width. The expected "of 12" and
    // "0012" show that %R and %L come out as text already filled in from the totals given to
    // ParseFooter. A width of 4 pads with zeros, %% gives one percent sign, and widths 1 and 0,
    // unknown letters, a trailing % and a trailing width are all left as text.
    struct Case {
        const wchar_t* Template;
        const wchar_t* Shown; // with row 2 (record 3) current of 12
    } const cases[] = {
        {L"Record %r of %R", L"Record 3 of 12"},
        {L"Record %4r of %R", L"Record 0003 of 12"},
        {L"%4r/%4R", L"0003/0012"},
        {L"%l/%L", L"3/12"},
        {L"100%%", L"100%"},
        {L"%x%1r%0R", L"%x%1r%0R"},   // not placeholders: shown as they stand
        {L"%s%n%p", L"%s%n%p"},       // never reach a formatting function
        {L"end %", L"end %"},
        {L"end %7", L"end %7"},       // a width with nothing after it
        {L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring shown;
        for (const auto& element : CVekFileListCtrl::ParseFooter(c.Template, 12, 12)) {
            switch (element.ElementKind) {
            case CVekFileListCtrl::FooterElement::Kind::Text: shown += element.Text; break;
            case CVekFileListCtrl::FooterElement::Kind::Row:
            case CVekFileListCtrl::FooterElement::Kind::Record:
                shown += CVekFileListCtrl::FormatCounter(3, element.Width);
                break;
            }
        }
        // The failure message gives only the template's length.
        EXPECT_EQ(shown, c.Shown) << std::wstring(c.Template).size();
    }
}

// --- The combo box's drop-down ------------------------------------------------------------------

class CVekComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_form.Create({L"Form", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
    }
    void TearDown() override { (void)m_form.Destroy(); }

    Ui::Window m_form;
    ProbeOwner m_owner;
};

// A combo near the top of the 320-pixel form drops down below its 20-pixel edit at full height,
// five rows plus two pixels. Near the bottom the list opens above, ending at the combo's top, and
// in both cases it keeps the combo's left edge.
TEST_F(CVekComboBoxTest, OpensWhereThereIsMoreRoom)
{
    struct Case {
        const char* Name;
        int32_t Top;
        bool Above;
    } const cases[] = {
        {"near the top: below", 10, false},
        {"near the bottom: above", 290, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CVekComboBox combo(&m_owner);
        ASSERT_TRUE(combo.Create(true, true, Gfx::Rect::FromSize(20, c.Top, 100, 20), CVekListStyleRef{}, 5, 0, false,
            m_form.GetHandle(), 5001));
        for (const char* text : {"e", "d", "c", "b", "a"})
            combo.GetList().AddItem(text);
        const Gfx::Rect drop = combo.PlaceDropDown();
        const int32_t full = combo.GetRowHeight() * 5 + 2;
        if (c.Above) {
            EXPECT_EQ(drop.Bottom, c.Top);
        } else {
            EXPECT_EQ(drop.Top, c.Top + 20);
            EXPECT_EQ(drop.Height(), full);
        }
        EXPECT_EQ(drop.Left, 20);
    }
}

TEST_F(CVekComboBoxTest, APressOnTheFormClosesTheDropDownAndTakesItsSelection)
{
    CVekComboBox combo(&m_owner);
    ASSERT_TRUE(combo.Create(true, true, Gfx::Rect::FromSize(20, 10, 100, 20), CVekListStyleRef{}, 5, 0, false,
        m_form.GetHandle(), 5001));
    for (const char* text : {"c", "b", "a"})
        combo.GetList().AddItem(text);
    // Selecting index 0 puts that entry's text, a, in the edit.
    combo.SelectIndex(0);
    EXPECT_EQ(combo.GetText(), L"a");
    combo.ShowDropDown(true, false);
    ASSERT_TRUE(combo.IsDroppedDown());
    Key(combo.GetList(), Ui::VK_DOWN);
    Key(combo.GetList(), Ui::VK_DOWN);
    (void)Platform::SendMessage(m_form.GetHandle(), Ui::WM_LBUTTONDOWN, 0, Ui::MakePointParam(200, 300));
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(combo.GetText(), L"c");
    // Down in the edit moves on by one and wraps to the first past the end.
    Key(combo.GetEdit(), Ui::VK_DOWN);
    EXPECT_EQ(combo.GetText(), L"a");
}

TEST_F(CVekComboBoxTest, TheFocusGoingElsewhereClosesWithoutTakingTheSelection)
{
    CVekComboBox combo(&m_owner);
    ASSERT_TRUE(combo.Create(true, true, Gfx::Rect::FromSize(20, 10, 100, 20), CVekListStyleRef{}, 5, 0, false,
        m_form.GetHandle(), 5001));
    for (const char* text : {"c", "b", "a"})
        combo.GetList().AddItem(text);
    combo.SelectIndex(0);
    combo.ShowDropDown(true, false);
    Key(combo.GetList(), Ui::VK_DOWN);
    (void)Ui::SetFocus(m_form.GetHandle());
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(combo.GetText(), L"a");
}

} // namespace
