// Divisions: the edit; the frame (creation, text, drawing); the drop-down
// (opening, placing, closing); the list kind; the data-file kind.
#include "screen/CVekComboBox.h"

#include "screen/CVekInputShape.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "foundation/TVekFileKey.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/ui/controls/ControlMessages.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <array>

namespace {

// The drop-down open in the process (one at a time); user-interface thread.
CVekComboBoxBase* g_openCombo = nullptr;

// Message number that the parent hook in ShowDropDown counts as a press, together with stylus-down
// and system-key messages.
constexpr uint32_t kSystemCommand = 0x0112;

// A negative code page, or one whose conversion fails, falls back to the ANSI conversion;
// ToCodePage below does the same in the other direction.
std::wstring FromCodePage(std::string_view bytes, int32_t codePage)
{
    if (codePage >= 0) {
        auto wide = Platform::CodePageToWide(bytes, static_cast<unsigned>(codePage));
        if (wide.Ok())
            return std::move(wide.Value());
    }
    return Platform::AnsiToWide(bytes);
}

std::string ToCodePage(std::wstring_view text, int32_t codePage)
{
    if (codePage >= 0) {
        auto bytes = Platform::WideToCodePage(text, static_cast<unsigned>(codePage));
        if (bytes.Ok())
            return std::move(bytes.Value());
    }
    return Platform::WideToAnsi(text);
}

} // namespace

// --- The edit ---------------------------------------------------------------------------------

CVekComboBoxBaseEdit::~CVekComboBoxBaseEdit()
{
    Destroy();
}

void CVekComboBoxBaseEdit::OnStylusDown(Gfx::Point point)
{
    // An editable box lets the edit place its caret; a read-only one takes the focus and toggles
    // the drop-down instead, so a tap on its text acts like the button.
    if (m_combo->IsEditable()) {
        Ui::Edit::OnStylusDown(point);
        return;
    }
    (void)Ui::SetFocus(GetHandle());
    m_combo->ShowDropDown(!m_combo->IsDroppedDown(), false);
}

void CVekComboBoxBaseEdit::OnChar(wchar_t character, intptr_t keyParam)
{
    // Enter is swallowed in both modes and reported to the box's owner with the list box's enter
    // code; the notification carries no handle.
    if (character == L'\r') {
        if (m_combo->m_owner != nullptr)
            (void)m_combo->m_owner->OnNotify(CVekListBox::kNotifyEnter, 0);
        return;
    }
    // A non-editable box drops every other character.
    if (m_combo->IsEditable())
        Ui::Edit::OnChar(character, keyParam);
}

void CVekComboBoxBaseEdit::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    // Up and Down move the selection, which also rewrites the edit's text, and the key is then
    // still passed on to the edit.
    if (virtualKey == Ui::VK_DOWN)
        m_combo->MoveSelection(1);
    else if (virtualKey == Ui::VK_UP)
        m_combo->MoveSelection(-1);
    Ui::Edit::OnKeyDown(virtualKey, keyParam);
}

void CVekComboBoxBaseEdit::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekComboBoxBaseEdit::DescribeTo(Ui::DumpWriter& writer) const
{
    Ui::Edit::DescribeTo(writer);
}

// --- The frame --------------------------------------------------------------------------------

CVekComboBoxBase::CVekComboBoxBase(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekComboBoxBase::~CVekComboBoxBase()
{
    CloseForGood();
    (void)m_edit.Destroy();
    Destroy();
}

void CVekComboBoxBase::CloseForGood()
{
    // Closes without taking the selection, so teardown sends no notification to the owner; the
    // global pointer is cleared only when it names this box.
    if (m_dropped)
        ShowDropDown(false, false);
    if (g_openCombo == this)
        g_openCombo = nullptr;
}

bool CVekComboBoxBase::Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style,
    int32_t rows, int32_t dropWidth, bool editable, Ui::WindowHandle dropParent, uint32_t id)
{
    m_style = CVekControlStyle(CVekInputStyleRef{style.Text, CVekControlStyle::kNoFrame, 0});
    m_styleRef = style;
    m_styleRef.Text = &m_style.GetText();
    // A row count of 0 means 5; a negative count reaches PlaceDropDown, which treats it as no
    // rows.
    m_dropRows = rows == 0 ? kDefaultRows : rows;
    // A non-positive width makes the drop-down as wide as the box.
    m_dropWidth = dropWidth > 0 ? dropWidth : rect.Width();
    m_editable = editable;
    // The row height is the text height, at least 1, and serves both the list's first rect and the
    // drop-down height.
    m_rowHeight = std::max(m_style.GetText().GetMetrics().Height, 1);
    m_dropParent = dropParent;
    const uint32_t windowStyle = Ui::WS_CHILD | Ui::WS_BORDER | (visible ? Ui::WS_VISIBLE : 0u)
        | (enabled ? 0u : Ui::WS_DISABLED);
    if (!Ui::Window::Create({GetClassName(), windowStyle, rect, dropParent, id, L""}))
        return false;
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The rightmost 16 pixels of the client area are the button, and the edit fills the rest.
    m_button = {client.Right - kButtonWidth, client.Top, client.Right, client.Bottom};
    const Gfx::Rect edit{client.Left, client.Top, client.Right - kButtonWidth, client.Bottom};
    if (!m_edit.Create(GetHandle(), id, edit, Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::ES_AUTOHSCROLL | (enabled ? 0 : Ui::WS_DISABLED)))
        return false;
    (void)Ui::SetWindowFont(m_edit.GetHandle(), m_style.GetText().GetDescription(), Ui::Repaint::Yes);
    (void)Ui::SetWindowColors(m_edit.GetHandle(), m_style.GetTextColor(), m_style.GetBackColor());
    // The drop-down is created one row high at the box's top-left and hidden at once;
    // PlaceDropDown sizes it at each opening.
    if (!CreateList(dropParent, {rect.Left, rect.Top, rect.Left + m_dropWidth, rect.Top + m_rowHeight}))
        return false;
    if (Ui::Window* drop = GetDropDown())
        (void)Ui::ShowWindow(drop->GetHandle(), Ui::ShowMode::Hide);
    return true;
}

std::wstring CVekComboBoxBase::GetText() const
{
    // Before creation the text is empty.
    return m_edit.IsCreated() ? m_edit.GetEditText() : std::wstring();
}

std::string CVekComboBoxBase::GetTextMultiByte() const
{
    return ToCodePage(GetText(), m_style.GetCodePage());
}

void CVekComboBoxBase::SetEnabled(bool enabled)
{
    (void)Ui::EnableWindow(GetHandle(), enabled);
    (void)Ui::EnableWindow(m_edit.GetHandle(), enabled);
    if (Ui::Window* drop = GetDropDown())
        (void)Ui::EnableWindow(drop->GetHandle(), enabled);
}

void CVekComboBoxBase::Notify(uint32_t code)
{
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(code, 0);
}

void CVekComboBoxBase::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const uint32_t text = m_style.GetTextColor();
    const uint32_t back = m_style.GetBackColor();
    // An open drop-down inverts the button: a text-colour fill with a background-colour triangle.
    painter.FillRect(m_button, m_dropped ? text : back);
    // The 8-by-6 triangle is centred vertically when the button is taller than 6: a height of 20
    // gives an offset of 7, and a shorter button draws it at the top.
    const int32_t top = m_button.Top + (m_button.Height() > 6 ? (m_button.Height() - 6) / 2 : 0);
    const int32_t left = m_button.Left + 4;
    const std::array<Gfx::Point, 3> triangle{{{left, top}, {left + 8, top}, {left + 4, top + 6}}};
    painter.SetPen(Gfx::Pen::Solid(m_dropped ? back : text, 1));
    painter.SetBrush(Gfx::Brush::Solid(m_dropped ? back : text));
    painter.Polygon(triangle);
}

void CVekComboBoxBase::OnStylusDown(Gfx::Point point)
{
    // Only taps on the button toggle; taps elsewhere on the frame are ignored.
    if (m_button.Contains(point))
        ShowDropDown(!m_dropped, false);
}

void CVekComboBoxBase::OnSetFocus(Ui::WindowHandle)
{
    (void)Ui::SetFocus(m_edit.GetHandle());
}

void CVekComboBoxBase::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekComboBoxBase::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("dropped", m_dropped ? 1 : 0);
    writer.Field("items", const_cast<CVekComboBoxBase*>(this)->GetItemCount());
    writer.Field("editable", m_editable ? 1 : 0);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}

// --- The drop-down ----------------------------------------------------------------------------

Gfx::Rect CVekComboBoxBase::PlaceDropDown() const
{
    // Takes the box in screen coordinates and converts its corner into the drop parent's client
    // coordinates, where the drop-down is placed.
    const Gfx::Rect box = Ui::GetWindowRect(GetHandle()); // screen coordinates
    const Gfx::Point topLeft = Ui::ScreenToClient(m_dropParent, {box.Left, box.Top});
    const Gfx::Rect combo{topLeft.X, topLeft.Y, topLeft.X + box.Width(), topLeft.Y + box.Height()};
    const Gfx::Rect area = Ui::GetClientRect(m_dropParent);
    const int32_t rows = std::min(const_cast<CVekComboBoxBase*>(this)->GetItemCount(), m_dropRows);
    // The height is the rows times the row height plus 2: a row height of 12, 8 entries and 5 rows
    // give 62.
    int32_t height = m_rowHeight * std::max(rows, 0) + 2;
    Gfx::Rect drop{combo.Left, combo.Bottom, combo.Left + m_dropWidth, combo.Bottom + height};
    // When the list would pass the parent's bottom, it goes above if there is more room there,
    // shortened to fit; otherwise it stays below and is cut to end at the parent's bottom.
    if (drop.Bottom > area.Bottom) {
        const int32_t above = combo.Top - area.Top;
        const int32_t below = area.Bottom - combo.Bottom;
        if (above > below) {
            height = std::min(height, above);
            drop = {drop.Left, combo.Top - height, drop.Right, combo.Top};
        } else {
            drop.Bottom = combo.Bottom + below;
        }
    }
    if (drop.Right > area.Right) {
        // Past the right edge, the list is shifted to end at the box's right edge, its width
        // limited to combo.Right so its left edge does not go below zero.
        const int32_t width = std::min(drop.Width(), combo.Right);
        drop.Left = combo.Right - width;
        drop.Right = combo.Right;
    }
    return drop;
}

void CVekComboBoxBase::ShowDropDown(bool open, bool takeSelection)
{
    Ui::Window* drop = GetDropDown();
    // Does nothing before creation, without a drop-down, or when already in the requested state,
    // so repeated calls do nothing more.
    if (!IsCreated() || drop == nullptr || open == m_dropped)
        return;
    // A hidden box cannot open its drop-down.
    if (open && !Ui::IsWindowVisible(GetHandle()))
        return;
    if (open) {
        // Only one drop-down is open in the process: another box's is closed without taking its
        // selection.
        if (g_openCombo != nullptr && g_openCombo != this)
            g_openCombo->ShowDropDown(false, false);
        (void)Ui::MoveWindow(drop->GetHandle(), PlaceDropDown(), Ui::Repaint::Yes);
        (void)Ui::SetWindowZOrder(drop->GetHandle(), Ui::ZOrder::Top);
        (void)Ui::ShowWindow(drop->GetHandle(), Ui::ShowMode::Show);
        (void)Platform::SendMessage(drop->GetHandle(), CVekListBox::UM_RESET_TOP, 0, 0);
        // The box is marked open and registered as the open one before the focus moves to the
        // list.
        m_dropped = true;
        g_openCombo = this;
        (void)Ui::SetFocus(drop->GetHandle());
        // Installs at most one hook on the drop parent; it returns false so the parent still
        // handles every message.
        if (Ui::Window* parent = Ui::Window::FromHandle(m_dropParent); parent != nullptr && m_hook == 0) {
            m_hook = parent->AddMessageHook([this](const Ui::Message& message, intptr_t&) {
                const bool press = message.Number == Ui::WM_LBUTTONDOWN || message.Number == Ui::WM_SYSKEYDOWN
                    || message.Number == kSystemCommand;
                // A press that the parent sees closes the list and takes its selection.
                if (press && m_dropped)
                    ShowDropDown(false, true);
                return false; // the parent handles the message as ever
            });
        }
    } else {
        m_dropped = false; // first: the focus moving below closes nothing twice
        if (g_openCombo == this)
            g_openCombo = nullptr;
        // The hook captures this, so it is removed at every close.
        if (m_hook != 0) {
            if (Ui::Window* parent = Ui::Window::FromHandle(m_dropParent))
                parent->RemoveMessageHook(m_hook);
            m_hook = 0;
        }
        // The focus goes back to the edit only when it was in the drop-down or one of its
        // children; focus that already moved to another control stays there.
        const Ui::WindowHandle focus = Ui::GetFocus();
        const bool hadFocus = focus == drop->GetHandle() || Ui::GetParent(focus) == drop->GetHandle();
        (void)Ui::ShowWindow(drop->GetHandle(), Ui::ShowMode::Hide);
        if (hadFocus)
            (void)Ui::SetFocus(m_edit.GetHandle());
        // Only closes that take the selection update the edit and notify the owner.
        if (takeSelection)
            OnSelectionChosen();
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

// --- The list kind ----------------------------------------------------------------------------

CVekComboBox::~CVekComboBox()
{
    // Runs while this class's list still exists, so the list is hidden and the hook removed before
    // the list is destroyed.
    CloseForGood();
    (void)m_list.Destroy();
}

bool CVekComboBox::Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style,
    int32_t rows, int32_t dropWidth, bool editable, Ui::WindowHandle dropParent, uint32_t id)
{
    return CVekComboBoxBase::Create(visible, enabled, rect, style, rows, dropWidth, editable, dropParent, id);
}

bool CVekComboBox::CreateList(Ui::WindowHandle parent, const Gfx::Rect& rect)
{
    // Created visible and enabled here; the base Create hides it afterwards.
    if (!m_list.Create(true, true, rect, GetStyleRef(), false, parent, 0))
        return false;
    m_list.SetLetterSearch(true);
    return true;
}

void CVekComboBox::SelectIndex(int32_t index)
{
    const int32_t count = m_list.GetCount();
    // An index outside the entries selects entry 0, and the owner is notified even when nothing
    // changed.
    m_list.SetSelection(index < 0 || index >= count ? 0 : index);
    m_list.EnsureVisible(m_list.GetSelection());
    OnSelectionChosen();
}

void CVekComboBox::OnSelectionChosen()
{
    (void)Ui::SetWindowText(GetEdit().GetHandle(), m_list.GetSelText());
    Notify(kNotifySelection);
}

void CVekComboBox::MoveSelection(int32_t delta)
{
    // Moving past either end goes to entry 0: with 5 entries, selection 4 and delta 1 give 0, and
    // selection 0 with delta -1 also gives 0, which leaves it unchanged.
    int32_t index = m_list.GetSelection() + delta;
    if (index < 0 || index >= m_list.GetCount())
        index = 0;
    if (index != m_list.GetSelection()) {
        m_list.SetSelection(index);
        m_list.EnsureVisible(index);
    }
    // The edit is rewritten and the owner notified even when the selection did not move.
    OnSelectionChosen();
}

// --- The data-file kind -----------------------------------------------------------------------

CVekFileComboBox::CVekFileComboBox(IVekControlOwner* owner, std::wstring_view dataFile,
    const CVekFileLogicalCompare& compare, int32_t shownField)
    : CVekComboBoxBase(owner)
    , m_dataFile(dataFile)
    , m_grid(dataFile, this, compare)
    , m_shownField(shownField)
{
}

CVekFileComboBox::~CVekFileComboBox()
{
    CloseForGood();
    (void)m_grid.Destroy();
}

bool CVekFileComboBox::Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style,
    int32_t rows, int32_t dropWidth, bool editable, Ui::WindowHandle dropParent, uint32_t id)
{
    return CVekComboBoxBase::Create(visible, enabled, rect, style, rows, dropWidth, editable, dropParent, id);
}

bool CVekFileComboBox::CreateList(Ui::WindowHandle parent, const Gfx::Rect& rect)
{
    GridStyleSet styles;
    styles.CellStyles.push_back(GetStyleRef().Text);
    // The grid uses the combo's text style for its cells.
    if (!m_grid.Create(Ui::WS_CHILD | Ui::WS_BORDER, rect, styles, false, true, false, 0, parent, 0, true))
        return false;
    const CVekListStyleRef& style = GetStyleRef();
    // Selection colours are applied only when the style sets its own.
    if (style.OwnSelectionColors)
        m_grid.SetSelectionColors(style.SelectionText, style.SelectionBack);
    return true;
}

std::string CVekFileComboBox::ReadShownField()
{
    const int64_t record = m_grid.GetCurRecord();
    // Opens the data file through CVekFileGrid::OpenDataFile at each call; having no current
    // record or no file gives an empty string.
    std::unique_ptr<TVekDatabase> file = CVekFileGrid::OpenDataFile(m_dataFile);
    if (record < 0 || !file)
        return {};
    try {
        // The file's current record is remembered and restored, so the read leaves its position as
        // it was; any TException yields an empty string.
        TVekDatabase::BatchScope batch(*file);
        const uint32_t remembered = file->GetCurrentRecord();
        std::string value;
        if (file->GoToRecord(static_cast<uint32_t>(record))) {
            char buffer[kFieldBuffer];
            // The buffer size passed is kFieldBuffer bytes, and the field index is the 0-based
            // shownField.
            const uint32_t got = file->ReadField(static_cast<uint32_t>(m_shownField), buffer, sizeof buffer);
            value.assign(buffer, got);
        }
        (void)file->GoToRecord(remembered);
        return value;
    } catch (const TException&) {
        return {};
    }
}

void CVekFileComboBox::OnSelectionChosen()
{
    // The raw bytes are decoded with the style's code page, then the edit's text is selected so
    // that typing replaces it.
    const std::wstring text = FromCodePage(ReadShownField(), GetStyle().GetCodePage());
    (void)Ui::SetWindowText(GetEdit().GetHandle(), text);
    GetEdit().SelectAll();
    Notify(kNotifySelection);
}

void CVekFileComboBox::MoveSelection(int32_t delta)
{
    const int64_t row = int64_t(m_grid.GetCurrentRow()) + delta;
    // The row arithmetic is done in 64 bits; stepping off either end goes to row 0.
    const uint32_t next = row < 0 || row >= int64_t(m_grid.GetRowCount()) ? 0 : static_cast<uint32_t>(row);
    // A changed row is set on the grid, which triggers the selection itself, so this returns to
    // avoid a second notification; an unchanged row is refreshed directly below.
    if (next != m_grid.GetCurrentRow()) {
        m_grid.SetCurrent(next); // tells OnSelectionChosen
        m_grid.EnsureVisible(next);
        return;
    }
    OnSelectionChosen();
}

void CVekFileComboBox::SetCurRecord(uint32_t keyField, std::wstring_view text)
{
    // Key fields above kMaxKeyField are ignored.
    if (keyField > CVekFileGrid::kMaxKeyField)
        return;
    m_grid.FindRecord(keyField, text);
}
