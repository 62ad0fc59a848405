// The edit control.
//
// Divisions: creation and geometry; changing the text; caret and selection;
// keys, characters and the stylus; painting; messages and the dump.
#include "platform/ui/controls/Edit.h"

#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ScrollBar.h"

#include <algorithm>

namespace Ui {

namespace {

bool IsWordCharacter(wchar_t character)
{
    return character != L' ' && character != L'\t' && !EditLayout::IsLineBreak(character);
}

bool IsKeyDown(uint32_t virtualKey)
{
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and geometry

Edit::~Edit()
{
    Destroy();
}

bool Edit::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style, const std::wstring& text)
{
    return CreateControl(kClassName, parent, id, bounds, style, text);
}

int Edit::OnCreate()
{
    const uint32_t style = GetStyle();
    // The style bits are read once, here; later changes reach m_readOnly only through SetReadOnly
    // and the password character only through SetPasswordChar.
    m_readOnly = (style & ES_READONLY) != 0;
    m_passwordChar = (style & ES_PASSWORD) ? L'*' : 0;
    // The creation text arrives as the window text, so it is read back from the window rather than
    // passed in.
    const std::wstring given = GetWindowText(GetHandle());
    m_text = ConvertCase(given);
    if (HasOwnBar())
        (void)ShowScrollBar(GetHandle(), true);
    Relayout();
    UpdateScrollBar();
    // Only when case conversion altered the text is it written back, so the window text always
    // matches m_text.
    if (m_text != given)
        PublishText();
    return 0;
}

uint32_t Edit::GetStyle() const
{
    return GetWindowStyle(GetHandle());
}

bool Edit::IsMultiLine() const
{
    return (GetStyle() & ES_MULTILINE) != 0;
}

bool Edit::HasOwnBar() const
{
    // Both flags must be set; WS_VSCROLL on a single-line edit gives no bar of its own.
    return (GetStyle() & (ES_MULTILINE | WS_VSCROLL)) == (ES_MULTILINE | WS_VSCROLL);
}

void Edit::UpdateScrollBar()
{
    if (!HasOwnBar())
        return;
    ScrollInfo info;
    info.Mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.Min = 0;
    // The range is never empty. For example, 10 lines with 4 visible give the range 0..9 and a
    // page of 4, so the thumb can reach position 6.
    info.Max = static_cast<int32_t>(std::max<size_t>(1, m_layout.GetLineCount())) - 1;
    info.Page = static_cast<int32_t>(GetVisibleLines());
    info.Pos = static_cast<int32_t>(m_firstLine);
    (void)SetScrollInfo(GetHandle(), info, Repaint::Yes);
}

void Edit::ScrollLines(int64_t firstLine)
{
    const size_t count = m_layout.GetLineCount();
    const size_t visible = GetVisibleLines();
    // The top line is limited to the last full page. With 10 lines and 4 visible, last is 6: a
    // request for -3 gives 0 and one for 20 gives 6. The SB_BOTTOM case relies on this clamp.
    const int64_t last = count > visible ? static_cast<int64_t>(count - visible) : 0;
    m_firstLine = static_cast<size_t>(std::clamp<int64_t>(firstLine, 0, last));
    UpdateScrollBar();
    Redraw();
}

Gfx::Rect Edit::GetTextArea() const
{
    const Gfx::Rect client = GetContentRect(GetHandle()); // less the edit's own bar
    // The right edge never falls left of the left edge, so the width is never negative. For a
    // client 3 pixels wide, the area runs from 2 to max(2, 1) = 2.
    return {client.Left + kMargin, client.Top + 1, std::max(client.Left + kMargin, client.Right - kMargin),
            client.Bottom};
}

int32_t Edit::GetLineHeight() const
{
    const auto font = GetFont();
    // The height is at least 1 because GetVisibleLines and IndexFromPoint divide by it. 13 is used
    // when there is no font.
    return font ? std::max(1, font->GetMetrics().Height) : 13;
}

size_t Edit::GetVisibleLines() const
{
    // At least one line counts as visible even when the area is shorter than a line. A 30-pixel
    // area with 13-pixel lines gives 2.
    return static_cast<size_t>(std::max(1, GetTextArea().Height() / GetLineHeight()));
}

int32_t Edit::LineLeft(size_t line) const
{
    const int32_t room = GetTextArea().Width() - 1; // the caret after the last character shows too
    const int32_t width = m_layout.GetLineWidth(line);
    int32_t offset = 0;
    switch (GetStyle() & ES_ALIGNMASK) {
    case ES_RIGHT:
        offset = std::max(0, room - width);
        break;
    case ES_CENTER:
        offset = std::max(0, (room - width) / 2);
        break;
    default:
        break;
    }
    // The horizontal scroll is subtracted after alignment, so an aligned line moves with the
    // scroll as well.
    return GetTextArea().Left - m_scrollX + offset;
}

void Edit::Relayout()
{
    const auto font = GetFont();
    // Without a font, the previous layout is kept unchanged.
    if (!font)
        return;
    EditLayout::Options options;
    options.MultiLine = IsMultiLine();
    // Lines wrap only in a multi-line edit without ES_AUTOHSCROLL. One pixel of width is held back
    // so the caret after the last character stays inside the area.
    options.WordWrap = options.MultiLine && !(GetStyle() & ES_AUTOHSCROLL);
    options.PasswordChar = m_passwordChar;
    m_layout.Build(m_text, *font, GetTextArea().Width() - 1, options);
}

void Edit::OnSize(Gfx::Size)
{
    Relayout();
    // ScrollToCaret reads the new layout, so it must run after Relayout.
    ScrollToCaret();
    Redraw();
}

void Edit::OnSetFont(bool redraw)
{
    Relayout();
    ScrollToCaret();
    if (redraw)
        Redraw();
}

// ---------------------------------------------------------------------------
// Changing the text

std::wstring Edit::ConvertCase(std::wstring_view text) const
{
    const uint32_t style = GetStyle();
    // If both case styles are set, upper case wins.
    if (style & ES_UPPERCASE)
        return Platform::ToUpper(text);
    if (style & ES_LOWERCASE)
        return Platform::ToLower(text);
    return std::wstring(text);
}

bool Edit::Fits(const std::wstring& text)
{
    const uint32_t style = GetStyle();
    const bool multiLine = IsMultiLine();
    // Styles that scroll in the edit's direction accept any text; only a non-scrolling edit is
    // limited to what fits.
    if ((!multiLine && (style & ES_AUTOHSCROLL)) || (multiLine && (style & ES_AUTOVSCROLL)))
        return true;
    const auto font = GetFont();
    if (!font)
        return true;
    // The probe is built with the same options as Relayout, so its answer matches the layout the
    // text would get.
    EditLayout probe;
    EditLayout::Options options;
    options.MultiLine = multiLine;
    options.WordWrap = multiLine && !(style & ES_AUTOHSCROLL);
    options.PasswordChar = m_passwordChar;
    probe.Build(text, *font, GetTextArea().Width() - 1, options);
    if (multiLine)
        return probe.GetLineCount() <= GetVisibleLines();
    return probe.GetLineWidth(0) <= GetTextArea().Width() - 1;
}

void Edit::PublishText()
{
    // SetWindowText comes back through OnSetText; the flag set here makes OnSetText ignore that
    // echo.
    m_publishing = true;
    (void)SetWindowText(GetHandle(), m_text);
    m_publishing = false;
}

bool Edit::ReplaceRange(size_t start, size_t end, std::wstring text, Change change)
{
    // Changes by the program, such as EM_REPLACESEL, ignore read-only.
    if (change == Change::ByUser && m_readOnly)
        return false;
    // Case is converted before the limit is checked, so the limit counts the converted text.
    text = ConvertCase(text);
    if (!IsMultiLine()) {
        // One line: what is given stops at its first line break.
        const size_t cut = text.find_first_of(L"\r\n");
        if (cut != std::wstring::npos)
            text.resize(cut);
    }
    // Suppose the limit is 30000, the text is 29998 characters and the selection is 3: kept is
    // 29995 and room is 5. A text already over the limit leaves a room of 0.
    const size_t kept = m_text.size() - (end - start);
    const size_t room = m_limit > kept ? m_limit - kept : 0;
    bool cutShort = false;
    if (text.size() > room) {
        cutShort = true;
        text.resize(room);
        // With room 3, "ab\r\n" is cut to "ab\r" and then to "ab", dropping the whole pair.
        if (!text.empty() && text.back() == L'\r')
            text.pop_back(); // never half a line break
    }
    // If the cut leaves nothing, the change is refused; a cut that keeps some characters goes
    // ahead.
    if (cutShort && text.empty()) {
        (void)NotifyOwner(EN_MAXTEXT);
        return false;
    }
    // This requires start <= end <= m_text.size(), which every caller takes from the selection or
    // the step functions.
    std::wstring changed = m_text.substr(0, start) + text + m_text.substr(end);
    if (!Fits(changed)) {
        (void)NotifyOwner(EN_MAXTEXT);
        return false;
    }
    m_text = std::move(changed);
    // The selection collapses to just after the inserted text.
    m_anchor = m_caret = start + text.size();
    m_caretGoalX = -1;
    if (change == Change::ByUser)
        m_modified = true;
    // The order matters: the layout first, then the window text, then scrolling, which needs the
    // new layout.
    Relayout();
    PublishText();
    ScrollToCaret();
    Redraw();
    // The owner may destroy the edit in either notification.
    if (!NotifyOwner(EN_CHANGE))
        return true;
    // EN_MAXTEXT for a cut goes out only after EN_CHANGE, and only when that notification did not
    // end the method.
    if (cutShort)
        (void)NotifyOwner(EN_MAXTEXT);
    return true;
}

// Because this counts as a user change, read-only refuses it and success sets the modified flag.
// Characters are not filtered by ES_NUMBER here.
void Edit::ReplaceSelection(std::wstring_view text)
{
    (void)ReplaceRange(GetSelectionStart(), GetSelectionEnd(), std::wstring(text), Change::ByUser);
}

void Edit::OnSetText(const std::wstring& text)
{
    // Skipping the echo keeps the caret, scroll and modified flag just set by ReplaceRange.
    // Without it, every edit would reset them and send EN_CHANGE twice.
    if (m_publishing)
        return;
    m_text = ConvertCase(text);
    // Setting the text from outside resets the caret, the selection, both scrolls and the modified
    // flag.
    m_anchor = m_caret = 0;
    m_scrollX = 0;
    m_firstLine = 0;
    m_caretGoalX = -1;
    m_modified = false;
    Relayout();
    UpdateScrollBar();
    // Write back only if case conversion changed the text. EN_CHANGE below is sent even when the
    // text is unchanged.
    if (m_text != text)
        PublishText();
    Redraw();
    (void)NotifyOwner(EN_CHANGE);
}

void Edit::SetModified(bool modified)
{
    m_modified = modified;
}

void Edit::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    (void)ModifyWindowStyle(GetHandle(), readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    Redraw();
}

void Edit::SetLimit(size_t limit)
{
    // 0 gives kLargestLimit, 40000 stays 40000, and anything larger is capped. Text already stored
    // is never trimmed.
    m_limit = limit == 0 ? kLargestLimit : std::min(limit, kLargestLimit);
}

void Edit::SetPasswordChar(wchar_t character)
{
    m_passwordChar = character;
    // Relayout is needed because the shown characters, and so line widths, change.
    Relayout();
    ScrollToCaret();
    Redraw();
}

// ---------------------------------------------------------------------------
// Caret and selection

void Edit::SetSelection(size_t anchor, size_t caret)
{
    // kAll and any larger index clamp to the text size. An index between "\r" and "\n" moves back
    // before the "\r": in "a\r\nb", 2 becomes 1.
    const auto clamp = [&](size_t index) {
        index = std::min(index, m_text.size());
        if (index > 0 && index < m_text.size() && m_text[index - 1] == L'\r' && m_text[index] == L'\n')
            --index; // not inside a line break
        return index;
    };
    m_anchor = clamp(anchor);
    m_caret = clamp(caret);
    m_caretGoalX = -1;
    ScrollToCaret();
    Redraw();
}

void Edit::MoveCaret(size_t caret, bool extend)
{
    // Only the size is enforced here; callers pass boundaries from StepLeft, StepRight or the
    // layout.
    m_caret = std::min(caret, m_text.size());
    if (!extend)
        m_anchor = m_caret;
    ScrollToCaret();
    Redraw();
}

Gfx::Point Edit::PointOfIndex(size_t index) const
{
    const size_t line = m_layout.LineOf(index);
    const int32_t row = static_cast<int32_t>(line) - static_cast<int32_t>(m_firstLine);
    return {LineLeft(line) + m_layout.XAt(line, index), GetTextArea().Top + row * GetLineHeight()};
}

Gfx::Point Edit::GetCaretPoint() const
{
    return PointOfIndex(m_caret);
}

size_t Edit::IndexFromPoint(Gfx::Point point) const
{
    const size_t count = m_layout.GetLineCount();
    if (count == 0)
        return 0;
    const int32_t offset = point.Y - GetTextArea().Top;
    // Floor division: offsets -1 to -13 give row -1 and -14 gives -2. Plain division would
    // truncate -1..-12 to row 0 and place the point on the first shown line.
    const int32_t row = offset >= 0 ? offset / GetLineHeight() : -1 - (-offset - 1) / GetLineHeight();
    const int64_t wanted = static_cast<int64_t>(m_firstLine) + row;
    // Points above or below the text land on the first or last line.
    const size_t line = static_cast<size_t>(std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(count) - 1));
    return m_layout.IndexAt(line, point.X - LineLeft(line));
}

void Edit::ScrollToCaret()
{
    const Gfx::Rect area = GetTextArea();
    const int32_t room = std::max(0, area.Width() - 1);
    const bool multiLine = IsMultiLine();
    // A single-line edit always scrolls sideways; a multi-line edit does so only with
    // ES_AUTOHSCROLL, since wrapped lines never need it.
    const bool sideways = !multiLine || (GetStyle() & ES_AUTOHSCROLL);
    if (!sideways) {
        m_scrollX = 0;
    } else {
        const int32_t widest = multiLine ? m_layout.GetWidestLine() : m_layout.GetLineWidth(0);
        const int32_t caretX = m_layout.XOf(m_caret);
        // When everything fits, the scroll is always 0.
        if (widest <= room) {
            m_scrollX = 0;
        } else {
            // With room 99, scroll 0 and caret x 150, the scroll becomes 51. The clamp then keeps
            // it between 0 and widest minus room.
            if (caretX < m_scrollX)
                m_scrollX = caretX;
            if (caretX > m_scrollX + room)
                m_scrollX = caretX - room;
            m_scrollX = std::clamp(m_scrollX, 0, widest - room);
        }
    }
    if (multiLine) {
        const size_t visible = GetVisibleLines();
        const size_t line = m_layout.LineOf(m_caret);
        // The top line moves just enough to bring the caret's line into the shown rows, and never
        // past the last full page.
        if (line < m_firstLine)
            m_firstLine = line;
        if (line >= m_firstLine + visible)
            m_firstLine = line - visible + 1;
        const size_t count = m_layout.GetLineCount();
        m_firstLine = std::min(m_firstLine, count > visible ? count - visible : 0);
        UpdateScrollBar();
    }
}

size_t Edit::StepLeft(size_t index) const
{
    if (index == 0)
        return 0;
    // A "\r\n" is stepped over as one: in "ab\r\nc", index 4 goes to 2.
    if (index >= 2 && m_text[index - 1] == L'\n' && m_text[index - 2] == L'\r')
        return index - 2;
    return index - 1;
}

size_t Edit::StepRight(size_t index) const
{
    if (index >= m_text.size())
        return m_text.size();
    if (index + 1 < m_text.size() && m_text[index] == L'\r' && m_text[index + 1] == L'\n')
        return index + 2;
    return index + 1;
}

size_t Edit::LineStartOf(size_t index) const
{
    const auto& lines = m_layout.GetLines();
    // With no lines, a line starts at 0 and ends at the text size.
    return lines.empty() ? 0 : lines[m_layout.LineOf(index)].Start;
}

size_t Edit::LineEndOf(size_t index) const
{
    const auto& lines = m_layout.GetLines();
    return lines.empty() ? m_text.size() : lines[m_layout.LineOf(index)].End;
}

size_t Edit::VerticalMove(size_t index, ptrdiff_t lines) const
{
    const size_t count = m_layout.GetLineCount();
    if (count == 0)
        return index;
    const size_t line = m_layout.LineOf(index);
    const auto target = static_cast<size_t>(
        std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(line) + lines, 0, static_cast<ptrdiff_t>(count) - 1));
    if (target == line)
        return index;
    // The goal is a client x; subtracting the line's left edge gives the x within that line.
    return m_layout.IndexAt(target, m_caretGoalX - LineLeft(target));
}

// ---------------------------------------------------------------------------
// Keys, characters and the stylus

void Edit::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    if (!IsEnabled())
        return;
    // The key state is the one current when this message was generated; its high bit marks the key
    // as down.
    const bool shift = IsKeyDown(VK_SHIFT);
    const bool control = IsKeyDown(VK_CONTROL);
    const bool multiLine = IsMultiLine();
    const bool selection = m_anchor != m_caret;
    const bool vertical = multiLine && (virtualKey == VK_UP || virtualKey == VK_DOWN || virtualKey == VK_PRIOR ||
                                        virtualKey == VK_NEXT);
    if (vertical) {
        // The goal is taken only when no vertical move is in progress, so consecutive Up and Down
        // presses keep it.
        if (m_caretGoalX < 0)
            m_caretGoalX = GetCaretPoint().X;
        const auto page = static_cast<ptrdiff_t>(GetVisibleLines());
        const ptrdiff_t lines = virtualKey == VK_UP ? -1 : virtualKey == VK_DOWN ? 1 : virtualKey == VK_PRIOR ? -page : page;
        const int32_t goal = m_caretGoalX;
        MoveCaret(VerticalMove(m_caret, lines), shift);
        m_caretGoalX = goal;
        return;
    }
    // Any other key forgets the goal.
    m_caretGoalX = -1;
    switch (virtualKey) {
    case VK_LEFT:
    case VK_UP:
        // In a single-line edit, Up and Down act as Left and Right. Without Shift, a selection
        // collapses to its start or end instead of stepping.
        MoveCaret(selection && !shift ? GetSelectionStart() : StepLeft(m_caret), shift);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        MoveCaret(selection && !shift ? GetSelectionEnd() : StepRight(m_caret), shift);
        break;
    case VK_HOME:
        // In a single-line edit, Home and End always go to the ends of the whole text.
        MoveCaret(control || !multiLine ? 0 : LineStartOf(m_caret), shift);
        break;
    case VK_END:
        MoveCaret(control || !multiLine ? m_text.size() : LineEndOf(m_caret), shift);
        break;
    case VK_DELETE:
        if (selection)
            (void)ReplaceRange(GetSelectionStart(), GetSelectionEnd(), {}, Change::ByUser);
        else if (m_caret < m_text.size())
            (void)ReplaceRange(m_caret, StepRight(m_caret), {}, Change::ByUser);
        break;
    case 'A':
        if (control)
            SelectAll();
        break;
    default:
        break;
    }
}

void Edit::OnChar(wchar_t character, intptr_t)
{
    if (!IsEnabled())
        return;
    // Control characters below 0x20, such as 0x01, still reach the switch.
    if (IsKeyDown(VK_CONTROL) && character >= 0x20)
        return; // the character of a shortcut (Control+A) is not typed
    const size_t start = GetSelectionStart();
    const size_t end = GetSelectionEnd();
    switch (character) {
    case 0x01: // Control+A as a character
        SelectAll();
        return;
    case 0x08: // Backspace
        if (start != end)
            (void)ReplaceRange(start, end, {}, Change::ByUser);
        else if (m_caret > 0)
            (void)ReplaceRange(StepLeft(m_caret), m_caret, {}, Change::ByUser);
        return;
    case L'\r':
        // Enter is ignored in a single-line edit.
        if (IsMultiLine())
            (void)ReplaceRange(start, end, L"\r\n", Change::ByUser);
        return;
    default:
        break;
    }
    // Other control characters and DEL are dropped.
    if (character < 0x20 || character == 0x7F)
        return;
    // ES_NUMBER filters only typed characters.
    if ((GetStyle() & ES_NUMBER) && (character < L'0' || character > L'9'))
        return;
    (void)ReplaceRange(start, end, std::wstring(1, character), Change::ByUser);
}

void Edit::OnStylusDown(Gfx::Point point)
{
    if (!IsEnabled())
        return;
    if (!HasFocus())
        (void)SetFocus(GetHandle());
    m_caretGoalX = -1;
    // Shift extends from the existing anchor.
    MoveCaret(IndexFromPoint(point), IsKeyDown(VK_SHIFT));
    (void)SetCapture(GetHandle());
    m_selecting = true;
}

void Edit::OnStylusMove(Gfx::Point point, bool down)
{
    // Moves after the stylus is lifted, or without a drag started here, do nothing.
    if (m_selecting && down)
        MoveCaret(IndexFromPoint(point), true);
}

void Edit::OnStylusUp(Gfx::Point)
{
    if (!m_selecting)
        return;
    m_selecting = false;
    // Release capture only if it still belongs to this edit.
    if (GetCapture() == GetHandle())
        ReleaseCapture();
}

void Edit::OnCaptureChanged(WindowHandle next)
{
    // Losing capture to another window ends the drag.
    if (next != GetHandle())
        m_selecting = false;
}

void Edit::OnDoubleTap(Gfx::Point point)
{
    if (!IsEnabled())
        return;
    const size_t index = IndexFromPoint(point);
    size_t start = index;
    // The word extends both ways over characters other than spaces, tabs and line breaks. In "ab
    // cd", a tap at index 2 selects "ab"; on a lone space the selection stays empty.
    while (start > 0 && IsWordCharacter(m_text[start - 1]))
        --start;
    size_t end = index;
    while (end < m_text.size() && IsWordCharacter(m_text[end]))
        ++end;
    SetSelection(start, end);
}

void Edit::OnSetFocus(WindowHandle)
{
    // Repaint so the caret and any hidden selection appear.
    Redraw();
    (void)NotifyOwner(EN_SETFOCUS);
}

void Edit::OnKillFocus(WindowHandle)
{
    m_selecting = false;
    Redraw();
    (void)NotifyOwner(EN_KILLFOCUS);
}

// ---------------------------------------------------------------------------
// Painting

void Edit::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const bool enabled = IsEnabled();
    // Read-only and disabled edits ask with the static colour message and default to the button
    // face background.
    const bool plain = m_readOnly || !enabled;
    ControlColors colors = QueryColors(plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                       {SystemColor::WindowText, plain ? SystemColor::ButtonFace : SystemColor::Window});
    if (!enabled)
        colors.Text = SystemColor::GrayText;
    painter.FillRect(GetClientRect(GetHandle()), colors.Background);
    const auto font = GetFont();
    if (!font)
        return;
    painter.SetFont(font);
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    const Gfx::Rect area = GetTextArea();
    // Clipping to the text area keeps text out of the margins.
    painter.IntersectClip(area);
    const int32_t lineHeight = GetLineHeight();
    const bool focused = HasFocus();
    const size_t selectionStart = GetSelectionStart();
    const size_t selectionEnd = GetSelectionEnd();
    const bool showSelection = selectionStart != selectionEnd && (focused || (GetStyle() & ES_NOHIDESEL));
    const std::wstring_view shown = m_layout.GetShownText();
    const auto& lines = m_layout.GetLines();
    for (size_t line = m_firstLine; line < lines.size(); ++line) {
        const int32_t top = area.Top + static_cast<int32_t>(line - m_firstLine) * lineHeight;
        // A partly visible last line is still drawn, cut by the clip.
        if (top >= area.Bottom)
            break;
        const EditLine& span = lines[line];
        const int32_t left = LineLeft(line);
        painter.SetTextColor(colors.Text);
        // Layout indices are used directly on the shown text.
        painter.TextOut({left, top}, shown.substr(span.Start, span.End - span.Start));
        if (!showSelection)
            continue;
        // The selection's part of each line is overpainted. For a line spanning 10..20 and a
        // selection 15..30, characters 15..20 are highlighted.
        const size_t from = std::max(selectionStart, span.Start);
        const size_t to = std::min(selectionEnd, span.End);
        if (from >= to)
            continue;
        const int32_t x = left + m_layout.XAt(line, from);
        painter.FillRect({x, top, left + m_layout.XAt(line, to), top + lineHeight}, SystemColor::Highlight);
        painter.SetTextColor(SystemColor::HighlightText);
        painter.TextOut({x, top}, shown.substr(from, to - from));
    }
    if (focused) {
        const Gfx::Point caret = GetCaretPoint();
        // The caret is a bar one pixel wide and one line tall in the text colour.
        painter.FillRect({caret.X, caret.Y, caret.X + 1, caret.Y + lineHeight}, colors.Text);
    }
}

// ---------------------------------------------------------------------------
// Messages and the dump

intptr_t Edit::OnOtherMessage(const Message& message)
{
    // A negative parameter, such as -1, stands for the caret; other values clamp to the text size.
    const auto indexOrCaret = [&](uintptr_t value) {
        return static_cast<intptr_t>(value) < 0 ? m_caret : std::min<size_t>(value, m_text.size());
    };
    switch (message.Number) {
    case EM_GETSEL: {
        const auto start = static_cast<uint32_t>(GetSelectionStart());
        const auto end = static_cast<uint32_t>(GetSelectionEnd());
        if (message.WParam)
            *reinterpret_cast<uint32_t*>(message.WParam) = start;
        if (message.LParam)
            *reinterpret_cast<uint32_t*>(message.LParam) = end;
        // The end goes in the high 16 bits and the start in the low 16, each capped at 0xFFFF. For
        // start 5 and end 70000 the result is (0xFFFF << 16) | 5; the full values go through the
        // pointers.
        return static_cast<intptr_t>((std::min<uint32_t>(end, 0xFFFF) << 16) | std::min<uint32_t>(start, 0xFFFF));
    }
    case EM_SETSEL:
        // A negative start collapses the selection at the caret; a negative end selects to the end
        // of the text.
        if (static_cast<intptr_t>(message.WParam) < 0)
            SetSelection(m_caret, m_caret);
        else
            SetSelection(message.WParam, message.LParam < 0 ? kAll : static_cast<size_t>(message.LParam));
        return 0;
    case EM_LINESCROLL:
        if (!IsMultiLine())
            return 0;
        // The parameter is relative to the current top line, and the move is clamped by
        // ScrollLines.
        ScrollLines(static_cast<int64_t>(m_firstLine) + message.LParam);
        return 1;
    case WM_VSCROLL: {
        // From the edit's own bar: the lines move, the caret stays.
        if (!IsMultiLine())
            return 0;
        const auto page = static_cast<int64_t>(GetVisibleLines());
        const auto first = static_cast<int64_t>(m_firstLine);
        // The low word holds the scroll code; the thumb position is in the high word.
        switch (static_cast<uint16_t>(message.WParam & 0xFFFF)) {
        case SB_LINEUP:
            ScrollLines(first - 1);
            break;
        case SB_LINEDOWN:
            ScrollLines(first + 1);
            break;
        case SB_PAGEUP:
            ScrollLines(first - page);
            break;
        case SB_PAGEDOWN:
            ScrollLines(first + page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            ScrollLines(static_cast<int64_t>(message.WParam >> 16));
            break;
        case SB_TOP:
            ScrollLines(0);
            break;
        case SB_BOTTOM:
            // Passing the line count relies on ScrollLines clamping it to the last full page.
            ScrollLines(static_cast<int64_t>(m_layout.GetLineCount()));
            break;
        default:
            break;
        }
        return 0;
    }
    case EM_SCROLLCARET:
        ScrollToCaret();
        Redraw();
        return 1;
    case EM_GETMODIFY:
        return m_modified ? 1 : 0;
    case EM_SETMODIFY:
        SetModified(message.WParam != 0);
        return 0;
    case EM_GETLINECOUNT:
        // An empty edit still reports one line.
        return static_cast<intptr_t>(std::max<size_t>(1, m_layout.GetLineCount()));
    case EM_LINEINDEX: {
        const auto& lines = m_layout.GetLines();
        // A negative parameter stands for the caret's line; a line past the end gives -1.
        const size_t line = static_cast<intptr_t>(message.WParam) < 0 ? m_layout.LineOf(m_caret) : message.WParam;
        return line < lines.size() ? static_cast<intptr_t>(lines[line].Start) : -1;
    }
    case EM_LINELENGTH: {
        const size_t index = indexOrCaret(message.WParam);
        return static_cast<intptr_t>(LineEndOf(index) - LineStartOf(index));
    }
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<const wchar_t*>(message.LParam);
        (void)ReplaceRange(GetSelectionStart(), GetSelectionEnd(), text ? std::wstring(text) : std::wstring(),
                           Change::ByProgram);
        return 0;
    }
    case EM_LIMITTEXT:
        // 0 selects the largest limit.
        SetLimit(message.WParam);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<intptr_t>(m_limit);
    case EM_LINEFROMCHAR:
        return static_cast<intptr_t>(m_layout.LineOf(indexOrCaret(message.WParam)));
    case EM_SETPASSWORDCHAR:
        SetPasswordChar(static_cast<wchar_t>(message.WParam));
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        if (IsMultiLine())
            return static_cast<intptr_t>(m_firstLine);
        // A single-line edit reports the index of the character at its horizontal scroll offset.
        return static_cast<intptr_t>(m_layout.IndexAt(0, m_scrollX));
    case EM_SETREADONLY:
        SetReadOnly(message.WParam != 0);
        return 1;
    case EM_POSFROMCHAR: {
        // An index equal to the size is allowed: it is the position after the last character.
        if (message.WParam > m_text.size())
            return -1;
        const Gfx::Point point = PointOfIndex(message.WParam);
        return MakePointParam(point.X, point.Y);
    }
    case EM_CHARFROMPOS: {
        const size_t index = IndexFromPoint({PointParamX(message.LParam), PointParamY(message.LParam)});
        return static_cast<intptr_t>((m_layout.LineOf(index) << 16) | (index & 0xFFFF));
    }
    default:
        return Control::OnOtherMessage(message);
    }
}

void Edit::DescribeTo(DumpWriter& writer) const
{
    // The dump lists selection, caret, flags, limit and scroll position.
    writer.Field("sel", std::to_string(GetSelectionStart()) + "," + std::to_string(GetSelectionEnd()));
    writer.Field("caret", static_cast<int64_t>(m_caret));
    const Gfx::Point caret = GetCaretPoint();
    writer.Field("caret-at", std::to_string(caret.X) + "," + std::to_string(caret.Y));
    writer.Field("modified", m_modified ? 1 : 0);
    writer.Field("readonly", m_readOnly ? 1 : 0);
    writer.Field("limit", static_cast<int64_t>(m_limit));
    writer.Field("lines", static_cast<int64_t>(m_layout.GetLineCount()));
    writer.Field("first-line", static_cast<int64_t>(m_firstLine));
    writer.Field("scroll-x", m_scrollX);
}

} // namespace Ui
