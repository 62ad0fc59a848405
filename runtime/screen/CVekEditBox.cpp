/*
 * Implements an input field's edit box inside its frame window. Create places the edit within the
 * frame, inset by the frame kind. After that, the key, character, focus and timer handlers filter
 * characters by input mode, switch the scanner through the devices and notify the owner.
 * SetEnabled and message 0x605 switch between the platform's drawing and the box's own. The filter
 * is static, taking mode, text and caret, so it can be checked without a window.
 */
#include "screen/CVekEditBox.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace {

bool IsSign(wchar_t c)
{
    return c == L'+' || c == L'-';
}

bool IsSeparator(wchar_t c)
{
    return c == L'.' || c == L',';
}

} // namespace

CVekEditBox::CVekEditBox(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekEditBox::~CVekEditBox()
{
    // Pending device reads end first, then the edit window, which has to go before the frame
    // member it sits in.
    if (m_devices != nullptr)
        m_devices->CancelReads();
    Destroy(); // before the frame window, its parent
}

void CVekEditBox::SetScannerSwitch(bool inverse, uint32_t triggerKey)
{
    // This call only turns scanner switching on; nothing here turns it off again.
    m_scanner = true;
    m_scannerInverse = inverse;
    m_triggerKey = triggerKey;
}

bool CVekEditBox::AcceptsCharacter(int32_t mode, std::wstring_view text, std::optional<size_t> caret, wchar_t c)
{
    constexpr wchar_t kBackspace = 8;
    if (mode == kDigits)
        return (c >= L'0' && c <= L'9') || c == kBackspace;
    // Mode 0, and any mode value other than 1 or 2, takes every character except Enter.
    if (mode != kSignedNumber)
        return c != L'\r';
    if (c == kBackspace)
        return true;
    // Example in mode 2: with text "12" and the caret at 2, '.' passes, but with "1.2" a second
    // '.' or ',' is refused. '-' passes only when the text has no sign and the caret is at the end
    // or unknown, so "12" can become "12-". After that, a digit typed at the end is refused.
    const bool atEnd = !caret || *caret >= text.size();
    if ((c >= L'0' && c <= L'9') || IsSeparator(c)) {
        // Nothing goes after a sign standing last (or, caret unknown, before a leading one).
        if (text.size() > 1) {
            if (!caret && IsSign(text.front()))
                return false;
            if (caret && *caret >= text.size() && IsSign(text.back()))
                return false;
        }
        return !IsSeparator(c) || text.find_first_of(L".,") == std::wstring_view::npos;
    }
    if (IsSign(c))
        return text.find_first_of(L"+-") == std::wstring_view::npos && atEnd;
    return false;
}

bool CVekEditBox::Create(bool enabled, const Gfx::Rect& rect, const CVekInputStyleRef& style, bool multiLine,
    bool password, bool upperCase, Ui::WindowHandle parent, uint32_t id)
{
    m_style = CVekControlStyle(style);
    m_password = password;
    m_frame.SetFrameKind(m_style.GetFrameKind());
    Gfx::Rect client = Gfx::Rect::FromSize(0, 0, rect.Width(), rect.Height());
    const int32_t lineHeight = m_style.GetText().GetMetrics().Height + 2;
    // Example: a 30-pixel rect with a 16-pixel font gives a line height of 18, so the client runs
    // from 12 to 30. Frame kind 4's inset {0,1} then puts the edit from 13 to 29.
    if (!multiLine && lineHeight < client.Height())
        client.Top = client.Bottom - lineHeight; // the text sits on the bottom of the field
    if (!m_frame.Create(parent, id, rect, enabled))
        return false;
    uint32_t editStyle = Ui::WS_CHILD | Ui::WS_VISIBLE | (enabled ? 0 : Ui::WS_DISABLED);
    editStyle |= multiLine ? (Ui::ES_MULTILINE | Ui::ES_AUTOVSCROLL) : Ui::ES_AUTOHSCROLL;
    if (password)
        editStyle |= Ui::ES_PASSWORD;
    if (upperCase)
        editStyle |= Ui::ES_UPPERCASE;
    const Gfx::Size inset = CVekControlStyle::FrameInset(m_style.GetFrameKind());
    const Gfx::Rect inner{client.Left + inset.Width, client.Top + inset.Height, client.Right - inset.Width,
        client.Bottom - inset.Height};
    // The frame exists first because it is the edit's parent; if the edit fails, the frame is
    // destroyed again.
    if (!Ui::Edit::Create(m_frame.GetHandle(), id, inner, editStyle)) {
        (void)m_frame.Destroy();
        return false;
    }
    m_frame.SetFramed(GetHandle());
    (void)Ui::SetWindowFont(GetHandle(), m_style.GetText().GetDescription(), Ui::Repaint::Yes);
    return true;
}

void CVekEditBox::SetTextUnmodified(const std::wstring& text)
{
    (void)Ui::SetWindowText(GetHandle(), text); // the platform edit clears the modified flag
    SetModified(false);
}

void CVekEditBox::SetEnabled(bool enabled)
{
    if (enabled) {
        (void)Ui::ShowWindow(m_frame.GetHandle(), Ui::ShowMode::Show);
        (void)Ui::EnableWindow(m_frame.GetHandle(), true);
        (void)Ui::EnableWindow(GetHandle(), true);
        SetReadOnly(false);
    } else {
        (void)Ui::EnableWindow(GetHandle(), false);
        m_frame.SetFrameKind(CVekControlStyle::kNoFrame);
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekEditBox::Show(bool shown)
{
    (void)Ui::ShowWindow(m_frame.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void CVekEditBox::OnChar(wchar_t character, intptr_t keyParam)
{
    // A disabled box neither takes the character nor tells the owner of it.
    if (!IsEnabled())
        return;
    const bool injected = (keyParam & kInjectedBit) != 0;
    // A character goes in when it is injected or the keyboard is allowed, and the mode's filter
    // accepts it. The owner hears of it either way: an injected 'A' (0x41) arrives as 0x10041.
    if ((injected || m_keyboardAllowed) && AcceptsCharacter(m_mode, GetEditText(), GetCaretIndex(), character))
        Ui::Edit::OnChar(character, keyParam);
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyCharacter, static_cast<uintptr_t>(character) | (injected ? kNotifyInjected : 0));
}

void CVekEditBox::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    if (!IsEnabled())
        return;
    if (virtualKey == Ui::VK_ESCAPE) {
        // Escape clears a non-empty text and its modified flag, and never reaches the platform
        // edit.
        if (!GetEditText().empty()) {
            (void)Ui::SetWindowText(GetHandle(), L"");
            SetModified(false);
        }
        return;
    }
    // The scan key is consumed even by a box that reads no scanner. With a scanner it passes 0,
    // the value the focus passes in inverse mode.
    if (virtualKey == kScanKey) {
        if (m_scanner && m_devices != nullptr)
            m_devices->TriggerScanner(0);
        return;
    }
    Ui::Edit::OnKeyDown(virtualKey, keyParam);
}

void CVekEditBox::OnKeyUp(uint32_t virtualKey, intptr_t keyParam)
{
    // The trigger key's release goes to the scanner and still reaches the platform edit.
    if (m_triggerKey != 0 && virtualKey == m_triggerKey && m_devices != nullptr)
        m_devices->ScannerKeyUp(virtualKey);
    Ui::Edit::OnKeyUp(virtualKey, keyParam);
}

void CVekEditBox::OnSetFocus(Ui::WindowHandle previous)
{
    Ui::Edit::OnSetFocus(previous);
    if (m_scanner && m_devices != nullptr)
        m_devices->TriggerScanner(m_scannerInverse ? 0 : 1);
}

void CVekEditBox::OnKillFocus(Ui::WindowHandle next)
{
    Ui::Edit::OnKillFocus(next);
    // Another field of the form took the focus (not a message box or the main window).
    if (m_owner != nullptr && next != Ui::WindowHandle::None && Ui::GetWindowControlId(next) != 0)
        (void)m_owner->OnNotify(kNotifyFocusLeft, 0);
}

void CVekEditBox::OnTimer(uintptr_t id)
{
    // Only timer 100 becomes a notification; other timer ids go nowhere, not even to the platform
    // edit.
    if (id == kTimerId && m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyTimer, 0);
}

void CVekEditBox::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekEditBox::OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty)
{
    if (IsEnabled()) {
        Ui::Edit::OnPaint(painter, dirty);
        return;
    }
    // Disabled: the box paints its own background and text, top-left aligned, with a password
    // shown as one '*' per character.
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    painter.FillRect(client, m_style.GetBackColor());
    std::wstring text = GetEditText();
    if (m_password)
        text.assign(text.size(), L'*');
    painter.SetFont(m_style.GetText().GetFont());
    painter.SetTextColor(m_style.GetTextColor());
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    Gfx::Rect area = client;
    (void)painter.DrawText(text, area, Gfx::TextFormat::Left | Gfx::TextFormat::Top | Gfx::TextFormat::NoPrefix);
}

intptr_t CVekEditBox::OnOtherMessage(const Ui::Message& message)
{
    if (message.Number == UM_ENABLE_CONTROL) {
        SetEnabled(message.WParam != 0);
        return 0;
    }
    return Ui::Edit::OnOtherMessage(message);
}

Ui::ControlColors CVekEditBox::QueryColors(uint32_t, Ui::ControlColors)
{
    Ui::ControlColors colors;
    colors.Text = m_style.GetTextColor();
    colors.Background = m_style.GetBackColor();
    // A multi-line password box hides its text in the background colour.
    if (m_password && (Ui::GetWindowStyle(GetHandle()) & Ui::ES_MULTILINE) != 0)
        colors.Text = colors.Background;
    return colors;
}

void CVekEditBox::DescribeTo(Ui::DumpWriter& writer) const
{
    Ui::Edit::DescribeTo(writer);
    // The dump adds the mode, the keyboard flag and, when set, the scanner and soft input
    // settings, then the owner's description.
    writer.Field("mode", m_mode);
    writer.Field("keyboard", m_keyboardAllowed ? 1 : 0);
    if (m_scanner)
        writer.Field("scanner", m_scannerInverse ? "inverse" : "on");
    if (m_softInput.Automatic)
        writer.Field("sip", m_softInput.Kind);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}
