// Divisions: the inner edit; creation and the value; stepping and
// characters; painting and the buttons.
#include "screen/CVekSpinInput.h"

#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

// --- The inner edit ------------------------------------------------------------------------

CVekSpinInputEdit::~CVekSpinInputEdit()
{
    // The window is destroyed here, before the Ui::Edit part is torn down.
    Destroy();
}

bool CVekSpinInputEdit::Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, bool enabled)
{
    // Always visible inside the spin input, with horizontal auto-scroll so long numbers stay
    // editable. Disabled at creation when enabled is false.
    return Ui::Edit::Create(parent, id, bounds,
        Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::ES_AUTOHSCROLL | (enabled ? 0 : Ui::WS_DISABLED));
}

void CVekSpinInputEdit::OnChar(wchar_t character, intptr_t keyParam)
{
    // Every character goes to the owning spin input, which decides whether to refuse it, rewrite
    // the text or pass it to the edit's base handling.
    m_owner->OnEditChar(character, keyParam);
}

void CVekSpinInputEdit::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    (void)m_owner->OnEditKey(virtualKey); // other keys are ignored
}

// The base focus handling runs first, then the owner shows or hides its frame. On losing focus the
// owner also re-sets the value from the text.
void CVekSpinInputEdit::OnSetFocus(Ui::WindowHandle previous)
{
    Ui::Edit::OnSetFocus(previous);
    m_owner->OnEditFocus(true);
}

void CVekSpinInputEdit::OnKillFocus(Ui::WindowHandle next)
{
    Ui::Edit::OnKillFocus(next);
    m_owner->OnEditFocus(false);
}

void CVekSpinInputEdit::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekSpinInputEdit::DescribeTo(Ui::DumpWriter& writer) const
{
    Ui::Edit::DescribeTo(writer);
    // The dump adds the spin input's own owner, not the spin input.
    if (m_owner->m_owner != nullptr)
        m_owner->m_owner->DescribeObject(writer);
}

// --- Creation and the value ----------------------------------------------------------------

CVekSpinInput::CVekSpinInput(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekSpinInput::~CVekSpinInput()
{
    (void)m_edit.Destroy();
    // The inner edit, a child, is destroyed before the outer window.
    Destroy();
}

bool CVekSpinInput::Create(bool enabled, const Gfx::Rect& rect, const CVekInputStyleRef& style, double minimum,
    double maximum, double step, int32_t decimals, bool keyboardAllowed, bool wrap, Ui::WindowHandle parent, uint32_t id)
{
    m_style = CVekControlStyle(style);
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_decimals = decimals;
    m_keyboardAllowed = keyboardAllowed;
    m_wrap = wrap;
    // The box is created without WS_VISIBLE and lifted to the top of the z-order.
    if (!Ui::Window::Create({kClassName, Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED), rect, parent, id, L""}))
        return false;
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    const int32_t width = rect.Width();
    const int32_t height = rect.Height();
    // The button column is split at half the height: a height of 25 gives up 0..12 and down
    // 12..25.
    const int32_t middle = height / 2;
    m_upButton = {width - kButtonWidth, 0, width, middle};
    m_downButton = {width - kButtonWidth, middle, width, height};
    const Gfx::Size inset = CVekControlStyle::FrameInset(m_style.GetFrameKind());
    // The edit sits inside the frame inset, left of the button column, and gets the same id as the
    // spin input.
    const Gfx::Rect inner{inset.Width, inset.Height, width - kButtonWidth, height - inset.Height};
    if (!m_edit.Create(GetHandle(), id, inner, enabled))
        return false;
    (void)Ui::SetWindowFont(m_edit.GetHandle(), m_style.GetText().GetDescription(), Ui::Repaint::Yes);
    (void)Ui::SetWindowColors(m_edit.GetHandle(), m_style.GetTextColor(), m_style.GetBackColor());
    return true;
}

std::wstring CVekSpinInput::FormatValue(double value, int32_t decimals)
{
    char text[64];
    // Decimals are clamped to 0..6, so 3.14159 with 2 shows "3.14". The ASCII output is widened
    // one char at a time.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 6), value);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

void CVekSpinInput::SetValue(double value)
{
    // Out-of-range values are clamped before showing. Every call notifies the owner, even when
    // nothing changed.
    value = std::clamp(value, m_minimum, m_maximum);
    (void)Ui::SetWindowText(m_edit.GetHandle(), FormatValue(value, m_decimals));
    Notify(kNotifyValueSet);
}

std::wstring CVekSpinInput::GetText() const
{
    return Ui::GetWindowText(m_edit.GetHandle());
}

double CVekSpinInput::GetValue() const
{
    std::string text;
    for (wchar_t c : GetText())
        text += c == L',' ? '.' : static_cast<char>(c < 0x80 ? c : '?');
    return std::atof(text.c_str());
}

void CVekSpinInput::SetEnabled(bool enabled)
{
    (void)Ui::EnableWindow(GetHandle(), enabled);
    (void)Ui::EnableWindow(m_edit.GetHandle(), enabled);
    if (!enabled)
        m_currentFrame = CVekControlStyle::kNoFrame;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekSpinInput::Notify(uint32_t code)
{
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(code, 0);
}

// --- Stepping and characters ---------------------------------------------------------------

double CVekSpinInput::Step(double value, double step, double minimum, double maximum, bool wrap, bool up)
{
    // Without wrap the result may pass a limit, and SetValue clamps it: 99 + 5 with maximum 100
    // gives 104, shown as 100. With wrap, 104 jumps to the minimum itself, with no remainder
    // carried.
    const double next = up ? value + step : value - step;
    if (wrap && up && next > maximum)
        return minimum;
    if (wrap && !up && next < minimum)
        return maximum;
    return next;
}

void CVekSpinInput::StepOnce(bool up)
{
    SetValue(Step(GetValue(), m_step, m_minimum, m_maximum, m_wrap, up));
    // Selecting all lets the next typed digit replace the stepped value.
    m_edit.SelectAll();
}

bool CVekSpinInput::RefusesCharacter(wchar_t character, std::wstring_view text, size_t selectionStart,
    size_t selectionEnd, double minimum)
{
    const bool separator = character == L'.' || character == L',';
    if (separator) {
        // Only text outside the selection counts, since the selection will be replaced. In "1.5"
        // with the "." selected, typing "," is accepted.
        const std::wstring_view outside[] = {text.substr(0, selectionStart), text.substr(std::min(selectionEnd, text.size()))};
        for (std::wstring_view part : outside) {
            if (part.find_first_of(L".,") != std::wstring_view::npos)
                return true; // a second separator
        }
        return false;
    }
    if (character == L'-')
        return minimum >= 0;
    // Digits and backspace (8) are accepted, and everything else is refused.
    return !((character >= L'0' && character <= L'9') || character == 8);
}

void CVekSpinInput::OnEditChar(wchar_t character, intptr_t keyParam)
{
    if (!Ui::IsWindowEnabled(m_edit.GetHandle()))
        return;
    // Enter is handled before the keyboard check, so it notifies even when typing is not allowed,
    // but only for a value within the limits.
    if (character == L'\r') {
        if (IsWithinLimits(GetValue()))
            Notify(kNotifyEnter);
        return;
    }
    if (!m_keyboardAllowed)
        return;
    const std::wstring text = m_edit.GetEditText();
    const size_t start = m_edit.GetSelectionStart();
    const size_t end = m_edit.GetSelectionEnd();
    if (RefusesCharacter(character, text, start, end, m_minimum))
        return;
    if ((character == L'.' || character == L',') && start == 0) {
        // A number never starts with its separator: "0" goes before it.
        const bool whole = text.empty() || end >= text.size();
        // Text "25" with the caret at 0, typing ".", becomes "0.25", with the caret after the
        // separator at 2. A selection reaching the end gives just "0.".
        const std::wstring shown = whole ? std::wstring(L"0") + character : std::wstring(L"0") + character + text.substr(end);
        (void)Ui::SetWindowText(m_edit.GetHandle(), shown);
        m_edit.SetSelection(2, 2);
        return;
    }
    // The base Ui::Edit handler is named explicitly, so the inner edit's override is not
    // re-entered.
    m_edit.Ui::Edit::OnChar(character, keyParam);
}

bool CVekSpinInput::OnEditKey(uint32_t virtualKey)
{
    switch (virtualKey) {
    // Up and Down return at once because StepOnce already selects all. Home, End and Escape fall
    // through to the shared SelectAll.
    case Ui::VK_UP: StepOnce(true); return true;
    case Ui::VK_DOWN: StepOnce(false); return true;
    case Ui::VK_HOME: SetValue(m_minimum); break;
    case Ui::VK_END: SetValue(m_maximum); break;
    // Escape re-sets the value from the current text, which clamps and reformats it.
    case Ui::VK_ESCAPE: SetValue(GetValue()); break;
    default: return false;
    }
    m_edit.SelectAll();
    return true;
}

void CVekSpinInput::OnEditFocus(bool focused)
{
    if (focused) {
        m_currentFrame = m_style.GetFrameKind();
    } else {
        m_currentFrame = CVekControlStyle::kNoFrame;
        // Leaving the edit clamps and reformats the typed text and notifies the owner.
        SetValue(GetValue());
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekSpinInput::OnSetFocus(Ui::WindowHandle)
{
    (void)Ui::SetFocus(m_edit.GetHandle());
}

void CVekSpinInput::OnChar(wchar_t character, intptr_t keyParam)
{
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

void CVekSpinInput::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    (void)Platform::SendMessage(m_edit.GetHandle(), Ui::WM_KEYDOWN, virtualKey, keyParam);
}

intptr_t CVekSpinInput::OnOtherMessage(const Ui::Message& message)
{
    // UM_ENABLE_CONTROL enables the box for a nonzero wParam and disables it for zero. Every
    // message returns 0.
    if (message.Number == UM_ENABLE_CONTROL)
        SetEnabled(message.WParam != 0);
    return 0;
}

// --- Painting and the buttons ---------------------------------------------------------------

void CVekSpinInput::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    m_style.PaintFrame(painter, client, m_currentFrame);
    const uint32_t text = m_style.GetTextColor();
    const uint32_t back = m_style.GetBackColor();
    for (const bool up : {true, false}) {
        const Gfx::Rect& button = up ? m_upButton : m_downButton;
        const bool pressed = up ? m_upPressed : m_downPressed;
        // A pressed button is drawn with the text and back colours swapped.
        painter.FillRect(button, pressed ? text : back);
        // The 8x6 triangle is centred vertically: a 12-pixel button gives top = Top + 3. It runs
        // from Left + 4 to Left + 12, the right edge of a 12-wide column.
        const int32_t top = button.Top + (button.Height() > 6 ? (button.Height() - 6) / 2 : 0);
        const int32_t left = button.Left + 4;
        const std::array<Gfx::Point, 3> triangle = up
            ? std::array<Gfx::Point, 3>{{{left + 4, top}, {left + 8, top + 6}, {left, top + 6}}}
            : std::array<Gfx::Point, 3>{{{left, top}, {left + 8, top}, {left + 4, top + 6}}};
        painter.SetPen(Gfx::Pen::Solid(pressed ? back : text, 1));
        painter.SetBrush(Gfx::Brush::Solid(pressed ? back : text));
        painter.Polygon(triangle);
    }
}

void CVekSpinInput::OnStylusDown(Gfx::Point point)
{
    const bool up = m_upButton.Contains(point);
    if (!up && !m_downButton.Contains(point))
        return;
    (void)Ui::SetCapture(GetHandle());
    (up ? m_upPressed : m_downPressed) = true;
    // The first step happens at once. The timer then repeats after kFirstRepeatMs.
    StepOnce(up);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
    (void)Ui::SetTimer(GetHandle(), kRepeatTimer, kFirstRepeatMs);
}

void CVekSpinInput::OnStylusUp(Gfx::Point)
{
    // Both pressed flags are cleared and the timer is stopped, so OnTimer steps no further.
    Ui::ReleaseCapture();
    m_upPressed = false;
    m_downPressed = false;
    (void)Ui::KillTimer(GetHandle(), kRepeatTimer);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekSpinInput::OnTimer(uintptr_t id)
{
    if (id != kRepeatTimer || (!m_upPressed && !m_downPressed))
        return;
    // Only one button is pressed at a time, so m_upPressed gives the direction. Each tick re-arms
    // the timer at the faster kRepeatMs.
    StepOnce(m_upPressed);
    (void)Ui::SetTimer(GetHandle(), kRepeatTimer, kRepeatMs);
}

void CVekSpinInput::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("frame", m_currentFrame);
    writer.TextField("value", GetText());
}
