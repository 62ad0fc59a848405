// Divisions: creation and entries; selection and visibility; keys, characters
// and the stylus; scrolling; painting and the dump.
#include "screen/CVekListBox.h"

#include "screen/CVekComboBox.h"
#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"
#include "platform/ui/controls/ScrollBar.h"

#include <algorithm>
#include <cwctype>

namespace {

// Converts with the style's code page when it is zero or more and the conversion succeeds; a
// negative code page or a failed conversion falls back to the ANSI conversion.
std::wstring BytesToText(std::string_view bytes, int32_t codePage)
{
    if (codePage >= 0) {
        auto wide = Platform::CodePageToWide(bytes, static_cast<unsigned>(codePage));
        if (wide.Ok())
            return std::move(wide.Value());
    }
    return Platform::AnsiToWide(bytes);
}

} // namespace

// --- Creation and entries -------------------------------------------------------------------

CVekListBox::CVekListBox(IVekControlOwner* owner, CVekComboBoxBase* combo)
    : m_owner(owner)
    , m_combo(combo)
{
}

CVekListBox::~CVekListBox()
{
    Destroy();
}

bool CVekListBox::Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style,
    bool noWrap, Ui::WindowHandle parent, uint32_t id)
{
    // The list keeps only the text style, with no frame kind; the selection colours are kept apart
    // from it.
    m_style = CVekControlStyle(CVekInputStyleRef{style.Text, CVekControlStyle::kNoFrame, 0});
    m_ownSelectionColors = style.OwnSelectionColors;
    // Selection colours are copied only when the style owns them; otherwise OnPaint inverts the
    // text and background colours for the selected row.
    if (style.OwnSelectionColors) {
        m_selectionText = style.SelectionText;
        m_selectionBack = style.SelectionBack;
    }
    m_noWrap = noWrap;
    const uint32_t windowStyle = Ui::WS_CHILD | Ui::WS_BORDER | (visible ? Ui::WS_VISIBLE : 0u)
        | (enabled ? 0u : Ui::WS_DISABLED);
    if (!Ui::Window::Create({kClassName, windowStyle, rect, parent, id, L""}))
        return false;
    (void)Ui::SetWindowFont(GetHandle(), m_style.GetText().GetDescription(), Ui::Repaint::No);
    // UpdateScrollBar does nothing before the window exists, so the bar is first set up here.
    UpdateScrollBar();
    return true;
}

void CVekListBox::AddItem(std::string_view bytes)
{
    AddItemText(BytesToText(bytes, m_style.GetCodePage()));
}

void CVekListBox::AddItemText(std::wstring text)
{
    m_items.push_front(std::move(text));
    // The scroll range follows the count, so it is refreshed before the repaint.
    UpdateScrollBar();
    Repaint();
}

// --- Selection and visibility ---------------------------------------------------------------

int32_t CVekListBox::RowHeight() const
{
    // At least 1, so the divisions by the row height in GetRowsThatFit and OnStylusDown never
    // divide by zero when the font reports no height.
    return std::max(m_style.GetText().GetMetrics().Height, 1);
}

int32_t CVekListBox::GetRowsThatFit() const
{
    // Before the window exists there is no client area; 1 keeps page moves and EnsureVisible
    // working.
    if (!IsCreated())
        return 1;
    // Whole rows only: a client 100 high with 16-pixel rows gives 6, and a partly shown row does
    // not count. A very short window gives 0, which callers raise to 1.
    return Ui::GetContentRect(GetHandle()).Height() / RowHeight();
}

void CVekListBox::SetSelection(int32_t index)
{
    const int32_t count = GetCount();
    // SetSelection(10) on 4 entries selects 3, SetSelection(-5) selects 0, and an empty list gets
    // -1.
    m_selected = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    Repaint();
}

std::wstring CVekListBox::GetSelText() const
{
    // A selection of -1 (none) gives an empty string.
    return m_selected >= 0 && m_selected < GetCount() ? GetItem(m_selected) : std::wstring();
}

void CVekListBox::EnsureVisible(int32_t n)
{
    // Negative n, such as -1 for no selection, returns without scrolling or repainting.
    if (n > GetCount() || n < 0)
        return;
    // Scrolls as little as possible: an entry above the top becomes the top row, one below the
    // last whole row becomes the bottom row. With top 0 and 5 rows, n = 7 sets the top to 3,
    // showing 3 to 7.
    const int32_t rows = std::max(GetRowsThatFit(), 1);
    if (n < m_top)
        m_top = n;
    else if (n >= m_top + rows)
        m_top = n - rows + 1;
    UpdateScrollBar();
    Repaint();
}

bool CVekListBox::SelectString(std::wstring_view text)
{
    // Exact, case-sensitive comparison; among equal entries the lowest index wins.
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (GetItem(i) == text) {
            SetSelection(i);
            EnsureVisible(m_selected);
            return true;
        }
    }
    return false;
}

int32_t CVekListBox::FindByLetter(wchar_t key) const
{
    // An empty list skips the loop, so the modulus below never sees zero.
    const int32_t count = GetCount();
    for (int32_t step = 1; step <= count; ++step) {
        // Starts one past the selection (or at 0 when there is none) and wraps, visiting each
        // entry once and the selection last, so repeating a key cycles through the matches. With 5
        // entries and selection 3 it checks 4, 0, 1, 2, 3.
        const int32_t index = ((m_selected < 0 ? -1 : m_selected) + step) % count;
        const std::wstring& text = GetItem(index);
        // Only the first character is upper-cased; key is compared as given, so callers pass it
        // upper-case.
        if (!text.empty() && static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text.front()))) == key)
            return index;
    }
    return -1;
}

void CVekListBox::Notify(uint32_t code, uintptr_t data)
{
    // Without an owner (a combo box's drop-down) notifications go nowhere; the owner's answer is
    // ignored.
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(code, data);
}

// --- Keys, characters and the stylus --------------------------------------------------------

void CVekListBox::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    // Works on a copy of the selection; with an empty list last is -1, and the clamp at the end
    // settles that case and a -1 selection.
    const int32_t count = GetCount();
    const int32_t last = count - 1;
    const int32_t rows = std::max(GetRowsThatFit(), 1);
    int32_t selected = m_selected;
    switch (virtualKey) {
    case Ui::VK_RETURN:
        // Enter notifies and closes a drop-down taking its selection, returning before
        // EnsureVisible and the selection notification.
        Notify(kNotifyEnter);
        if (m_combo != nullptr)
            m_combo->ShowDropDown(false, true);
        return;
    // Page moves stop at the ends rather than wrap: from entry 2 with 5 rows, Page Up goes to 0.
    case Ui::VK_PRIOR: selected = std::max(selected - rows, 0); break;
    case Ui::VK_HOME: selected = 0; break;
    case Ui::VK_NEXT: selected = std::min(selected + rows, last); break;
    case Ui::VK_END: selected = last; break;
    case Ui::VK_LEFT: case Ui::VK_UP:
        // From the first entry, or from -1 (none), Up goes to the last unless no-wrap is set.
        if (selected > 0)
            --selected;
        else if (!m_noWrap)
            selected = last;
        break;
    case Ui::VK_RIGHT: case Ui::VK_DOWN:
        if (selected < last)
            ++selected;
        else if (!m_noWrap)
            selected = 0;
        break;
    default:
        // Other keys leave the selection as it was but still make it visible below.
        if (m_letterSearch && ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '1' && virtualKey <= '9'))) {
            const int32_t found = FindByLetter(static_cast<wchar_t>(virtualKey));
            if (found >= 0)
                selected = found;
        }
        break;
    }
    // An empty list has nothing to select: the moves above only clamp.
    const int32_t before = m_selected;
    // Every key but Enter ends here: with entries the result is clamped into range and brought
    // into view.
    m_selected = count == 0 ? -1 : std::clamp(selected, 0, last);
    EnsureVisible(m_selected);
    // A list that does not wait keeps its variables with the selection.
    if (m_selected != before && count > 0)
        Notify(kNotifySelection);
}

void CVekListBox::OnChar(wchar_t character, intptr_t)
{
    // A list on a form passes every character to its owner: a carriage return as the Enter
    // notification with data 0, anything else with the character code as data.
    if (m_owner != nullptr) {
        Notify(character == L'\r' ? kNotifyEnter : kNotifyCharacter, character == L'\r' ? 0 : character);
        return;
    }
    // A drop-down: Enter (when it comes as a character) takes the selection
    // as its key does; any other character closes it, but for the letters
    // and digits the search has just used (their key came first).
    const wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character)));
    // The same ranges as the key search in OnKeyDown, tested on the upper-cased character so
    // lower-case letters count too.
    const bool searched = m_letterSearch && ((upper >= L'A' && upper <= L'Z') || (upper >= L'1' && upper <= L'9'));
    if (m_combo != nullptr && !searched)
        m_combo->ShowDropDown(false, character == L'\r');
}

void CVekListBox::OnStylusDown(Gfx::Point point)
{
    // Row under the tap: with 16-pixel rows and top row 10, a tap at y = 40 picks entry 12. The Y
    // check is needed because integer division turns -5 / 16 into 0, which would pick the top row.
    const int32_t row = point.Y / RowHeight() + m_top;
    if (point.Y < 0 || row >= GetCount())
        return;
    // Unlike keys, a tap sets the selection without EnsureVisible and notifies even when the same
    // entry was already selected.
    m_selected = row;
    Repaint();
    if (m_combo != nullptr)
        m_combo->ShowDropDown(false, true);
    Notify(kNotifySelection);
}

void CVekListBox::OnDoubleTap(Gfx::Point)
{
    // Confirms the current selection; the point is not used.
    Notify(kNotifyEnter);
}

void CVekListBox::OnKillFocus(Ui::WindowHandle)
{
    // Losing the focus closes a drop-down without taking its selection.
    if (m_combo != nullptr)
        m_combo->ShowDropDown(false, false);
}

void CVekListBox::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

intptr_t CVekListBox::OnOtherMessage(const Ui::Message& message)
{
    // Goes back to the start, then scrolls only as far as needed to show the selection.
    if (message.Number == UM_RESET_TOP) {
        m_top = 0;
        EnsureVisible(m_selected);
    } else if (message.Number == Ui::WM_VSCROLL) {
        // The low word is the scroll request and the high word a 16-bit thumb position; while
        // dragging, the scroll info's track position is read instead.
        const auto request = static_cast<uint16_t>(message.WParam & 0xFFFF);
        int32_t position = static_cast<int32_t>((message.WParam >> 16) & 0xFFFF);
        if (request == Ui::SB_THUMBTRACK || request == Ui::SB_THUMBPOSITION) {
            if (auto info = Ui::GetScrollInfo(GetHandle()))
                position = request == Ui::SB_THUMBTRACK ? info->TrackPos : position;
        }
        OnVerticalScroll(request, position);
    }
    return 0;
}

// --- Scrolling --------------------------------------------------------------------------------

int32_t CVekListBox::PositionOfRow(int32_t row, int32_t count)
{
    // Up to kScrollLimit entries a position is the row; above it rows map linearly onto
    // 0..kScrollLimit: with 65535 entries row 32767 gives 32767 / 65534 * 32767 = 16383.5,
    // truncated to 16383.
    if (count <= kScrollLimit || count < 2)
        return row;
    return static_cast<int32_t>(static_cast<double>(row) / (count - 1) * kScrollLimit);
}

int32_t CVekListBox::RowOfPosition(int32_t position, int32_t count)
{
    // The end of the range maps to the last entry. Otherwise the product is taken in 64 bits,
    // since position times count can pass the 32-bit range: position 16383 with 65535 entries
    // gives 16383 * 65534 / 32767 = 32766.
    if (position >= kScrollLimit)
        return count - 1;
    if (count < kScrollLimit)
        return position;
    return static_cast<int32_t>(static_cast<int64_t>(position) * (count - 1) / kScrollLimit);
}

void CVekListBox::OnVerticalScroll(uint16_t request, int32_t position)
{
    // Moves down stop at count - 1 first; the clamp below then keeps the last page full: with 20
    // entries and 6 rows the top stays within 0..14, and a list that fits stays at 0.
    const int32_t count = GetCount();
    const int32_t rows = std::max(GetRowsThatFit(), 1);
    int32_t top = m_top;
    switch (request) {
    case Ui::SB_LINEUP: top -= 1; break;
    case Ui::SB_LINEDOWN: top = std::min(top + 1, count - 1); break;
    case Ui::SB_PAGEUP: top -= rows; break;
    case Ui::SB_PAGEDOWN: top = std::min(top + rows, count - 1); break;
    case Ui::SB_THUMBPOSITION: case Ui::SB_THUMBTRACK: top = RowOfPosition(position, count); break;
    // Any other request changes nothing.
    default: return;
    }
    m_top = std::max(std::min(top, count - rows), 0);
    UpdateScrollBar();
    Repaint();
}

void CVekListBox::UpdateScrollBar()
{
    if (!IsCreated())
        return;
    const int32_t count = GetCount();
    const int32_t rows = GetRowsThatFit();
    // Up to kScrollLimit entries the range is 0..count-1 with a page of the rows that fit, so the
    // thumb shows the visible share; above it the range is 0..kScrollLimit with page 1.
    const bool scaled = count > kScrollLimit;
    Ui::ScrollInfo info;
    info.Mask = Ui::SIF_RANGE | Ui::SIF_PAGE | Ui::SIF_POS;
    info.Min = 0;
    info.Max = std::max(scaled ? kScrollLimit : count - 1, 0);
    info.Page = scaled ? 1 : rows;
    info.Pos = PositionOfRow(m_top, count);
    (void)Ui::SetScrollInfo(GetHandle(), info, Ui::Repaint::Yes);
    // The bar is shown or hidden only when the style says it is in the other state.
    const bool needed = count > rows;
    const bool shown = (Ui::GetWindowStyle(GetHandle()) & Ui::WS_VSCROLL) != 0;
    if (needed != shown)
        (void)Ui::ShowScrollBar(GetHandle(), needed);
}

void CVekListBox::OnSize(Gfx::Size)
{
    // The rows that fit change with the height, so the range and page are recomputed.
    UpdateScrollBar();
}

// --- Painting and the dump ------------------------------------------------------------------

void CVekListBox::Repaint()
{
    // Invalidates without erasing; OnEraseBackground claims the erase and OnPaint fills the
    // background itself.
    if (IsCreated())
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekListBox::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetContentRect(GetHandle());
    const uint32_t text = m_style.GetTextColor();
    const uint32_t back = m_style.GetBackColor();
    // Without colours of its own the selection is drawn inverted.
    const uint32_t selectionText = m_ownSelectionColors ? m_selectionText : back;
    const uint32_t selectionBack = m_ownSelectionColors ? m_selectionBack : text;
    // The whole client is filled first, so the space below the last entry shows the background.
    painter.FillRect(client, back);
    painter.SetFont(m_style.GetText().GetFont());
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    const int32_t height = RowHeight();
    // Draws from the top row until the entries or the client run out; the last row may be cut off
    // at the bottom.
    for (int32_t index = m_top, y = client.Top; index < GetCount() && y < client.Bottom; ++index, y += height) {
        Gfx::Rect row{client.Left, y, client.Right, y + height};
        const bool selected = index == m_selected;
        if (selected)
            painter.FillRect(row, selectionBack);
        painter.SetTextColor(selected ? selectionText : text);
        (void)painter.DrawText(GetItem(index), row,
            Gfx::TextFormat::SingleLine | Gfx::TextFormat::VCenter | Gfx::TextFormat::NoPrefix);
    }
}

void CVekListBox::DescribeTo(Ui::DumpWriter& writer) const
{
    // Wrap is written as 1 when no-wrap is off.
    writer.Field("items", GetCount());
    writer.Field("selected", m_selected);
    writer.Field("top", m_top);
    writer.Field("rows", GetRowsThatFit());
    writer.Field("wrap", m_noWrap ? 0 : 1);
    writer.Field("row-height", RowHeight());
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
    // At most kDumpedItems entries are listed, in index order (newest first), with the selected
    // one marked.
    const size_t shown = std::min(m_items.size(), kDumpedItems);
    for (size_t i = 0; i < shown; ++i) {
        std::string line = "item " + std::to_string(i) + " " + Ui::QuoteDumpText(m_items[i]);
        if (static_cast<int32_t>(i) == m_selected)
            line += " selected";
        writer.Line(line);
    }
}
