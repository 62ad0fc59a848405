/*
 * Builds an amount entry out of up to two edit parts, one for the integer digits and one for the
 * decimals, inside a framed window that paints the separator. Create sizes everything from the
 * width of a "0" and right-aligns the whole in the given rectangle. Each part filters its own
 * characters and then calls Route on the control, which moves the focus between parts, notifies
 * the owner on Enter, and takes digits back on Backspace. Keys that reach the outer window go to
 * the focused part, and the amount is read and set as text through GetAmountText and
 * SetAmountText.
 */
#include "screen/CVekInputCash.h"

#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>

namespace {

// Trims spaces and tabs only; all-blank text gives an empty view.
std::wstring_view Trim(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// An empty text counts as all digits, so an empty part passes the checks below.
bool AllDigits(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

} // namespace

// --- The parts ------------------------------------------------------------------------------

CVekInputCashEdit::~CVekInputCashEdit()
{
    Destroy();
}

void CVekInputCashEdit::OnChar(wchar_t character, intptr_t keyParam)
{
    // A disabled part drops the character completely, and Route is not called either.
    if (!IsEnabled())
        return;
    // Keys typed ahead were aimed at this part before a separator moved the
    // focus on: they belong to the part that has it now.
    if (Ui::GetFocus() != GetHandle() && Ui::GetParent(Ui::GetFocus()) == Ui::GetParent(GetHandle())) {
        (void)Platform::SendMessage(Ui::GetFocus(), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
        return;
    }
    // Only digits and control keys other than Enter go into the edit. Separators, Enter and other
    // printable characters are not inserted, but Route still sees them.
    if ((character >= L'0' && character <= L'9') || (character < 0x20 && character != L'\r'))
        Ui::Edit::OnChar(character, keyParam);
    // Route runs after the edit has applied the key, so it sees the part's new text.
    m_owner->Route(m_integerPart, character);
}

void CVekInputCashEdit::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    // Escape clears the part and is not passed on to the edit.
    if (virtualKey == Ui::VK_ESCAPE) {
        if (!GetEditText().empty())
            (void)Ui::SetWindowText(GetHandle(), L"");
        return;
    }
    Ui::Edit::OnKeyDown(virtualKey, keyParam);
}

void CVekInputCashEdit::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekInputCashEdit::DescribeTo(Ui::DumpWriter& writer) const
{
    Ui::Edit::DescribeTo(writer);
    writer.Field("part", m_integerPart ? "integer" : "decimal");
    // The owner's description is written once: by the integer part, or by the decimal part when
    // there is no integer part.
    if (m_owner->m_owner != nullptr && (m_integerPart || m_owner->m_integer == nullptr))
        m_owner->m_owner->DescribeObject(writer);
}

// --- The control ------------------------------------------------------------------------------

CVekInputCash::CVekInputCash(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekInputCash::~CVekInputCash()
{
    // The child parts are destroyed before this window.
    m_integer.reset();
    m_decimal.reset();
    Destroy();
}

bool CVekInputCash::Create(bool enabled, const Gfx::Rect& rect, const CVekInputStyleRef& style,
    int32_t integerDigits, int32_t decimalDigits, Ui::WindowHandle parent, uint32_t id, std::wstring separator)
{
    m_style = CVekControlStyle(style);
    m_integerDigits = integerDigits;
    m_decimalDigits = decimalDigits;
    m_separator = std::move(separator);
    const Gfx::Size zero = m_style.GetText().GetTextExtent(L"0");
    // Each part gets half a "0" more than its digits need: 5 digits with a "0" 8 pixels wide give
    // 11*8/2 = 44 pixels.
    const int32_t integerWidth = integerDigits > 0 ? (integerDigits * 2 + 1) * zero.Width / 2 : 0;
    const int32_t decimalWidth = decimalDigits > 0 ? (decimalDigits * 2 + 1) * zero.Width / 2 : 0;
    const Gfx::Size inset = CVekControlStyle::FrameInset(m_style.GetFrameKind());
    const int32_t horizontal = inset.Width * 2; // amounts keep two pixels from a side frame
    // With 5 integer digits, 2 decimals, an 8-pixel "0" and a frame inset of 1 (horizontal = 2),
    // the total is 44 + 8 + 20 + 4 = 76 pixels.
    const int32_t whole = integerWidth + zero.Width + decimalWidth + 2 * horizontal;
    Gfx::Rect bounds = rect;
    // Only a rectangle wider than the amount is narrowed from the left; a narrower one is used as
    // given.
    if (whole < rect.Width())
        bounds.Left = rect.Right - whole; // right-aligned
    const uint32_t windowStyle = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    if (!Ui::Window::Create({kClassName, windowStyle, bounds, parent, id, L""}))
        return false;
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    // The parts sit on the bottom of the window, above the frame inset, and never above its top.
    const int32_t top = std::max(bounds.Height() - zero.Height - inset.Height, 0);
    int32_t left = horizontal;
    // Scrolled sideways: the edit's margins would leave the last digit no room.
    const uint32_t editStyle = Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::ES_AUTOHSCROLL | (enabled ? 0 : Ui::WS_DISABLED);
    // left is captured by reference, so each part is placed where the previous one ended.
    const auto makePart = [&](std::unique_ptr<CVekInputCashEdit>& part, bool integerPart, int32_t width,
                              uint32_t alignment, uint32_t partId, int32_t digits) {
        part = std::make_unique<CVekInputCashEdit>(*this, integerPart);
        if (!part->Create(GetHandle(), partId, Gfx::Rect::FromSize(left, top, width, zero.Height),
                editStyle | alignment))
            return false;
        // The part's text limit equals its digit count, so the edit itself refuses extra digits.
        part->SetLimit(static_cast<size_t>(digits));
        (void)Ui::SetWindowFont(part->GetHandle(), m_style.GetText().GetDescription(), Ui::Repaint::Yes);
        (void)Ui::SetWindowColors(part->GetHandle(), m_style.GetTextColor(), m_style.GetBackColor());
        return true;
    };
    if (integerDigits > 0) {
        if (!makePart(m_integer, true, integerWidth, Ui::ES_RIGHT, kIntegerId, integerDigits))
            return false;
        left += integerWidth;
    }
    // The separator gets one "0" width between the parts. OnPaint draws into it, and it always
    // exists, even without decimals.
    m_separatorRect = Gfx::Rect::FromSize(left, top, zero.Width, zero.Height);
    left += zero.Width;
    if (decimalDigits > 0 && !makePart(m_decimal, false, decimalWidth, Ui::ES_LEFT, kDecimalId, decimalDigits))
        return false;
    return true;
}

std::wstring CVekInputCash::GetAmountText() const
{
    // Without an integer part the text starts with "0", matching the "0" painted before the
    // separator.
    std::wstring text = m_integer ? Ui::GetWindowText(m_integer->GetHandle()) : L"0";
    if (m_decimalDigits > 0 && m_decimal)
        text += m_separator + Ui::GetWindowText(m_decimal->GetHandle());
    // An empty integer part with no decimals still reads as "0".
    return text.empty() ? L"0" : text;
}

bool CVekInputCash::SetAmountText(std::wstring_view text)
{
    // For example, " 12 , 50 " with 3 integer digits and 1 decimal is split at the comma into "12"
    // and "50", and the decimals are cut to "5".
    text = Trim(text);
    const size_t split = text.find_first_of(L".,");
    const std::wstring_view integerPart = Trim(text.substr(0, split));
    std::wstring_view decimalPart = split == std::wstring_view::npos ? std::wstring_view() : Trim(text.substr(split + 1));
    // Nothing is written unless both halves pass: "1234.5" with 3 integer digits, or "12a",
    // returns false and leaves both parts as they were.
    if (integerPart.size() > static_cast<size_t>(m_integerDigits) || !AllDigits(integerPart) || !AllDigits(decimalPart))
        return false;
    decimalPart = decimalPart.substr(0, static_cast<size_t>(m_decimalDigits));
    if (m_integer)
        (void)Ui::SetWindowText(m_integer->GetHandle(), std::wstring(integerPart));
    if (m_decimal)
        (void)Ui::SetWindowText(m_decimal->GetHandle(), std::wstring(decimalPart));
    return true;
}

void CVekInputCash::Finish()
{
    if (m_integer)
        (void)Ui::EnableWindow(m_integer->GetHandle(), false);
    if (m_decimal)
        (void)Ui::EnableWindow(m_decimal->GetHandle(), false);
    (void)Ui::EnableWindow(GetHandle(), false);
    (void)Ui::SetFocus(Ui::GetParent(GetHandle()));
}

void CVekInputCash::SelectFirstPart()
{
    Ui::Edit* first = m_integer ? static_cast<Ui::Edit*>(m_integer.get()) : m_decimal.get();
    if (first == nullptr)
        return;
    (void)Ui::SetFocus(first->GetHandle());
    first->SelectAll();
}

void CVekInputCash::Route(bool integerPart, wchar_t character)
{
    // Enter reaches here only through Route, because the part never inserts it.
    if (character == L'\r') {
        if (m_owner != nullptr)
            (void)m_owner->OnNotify(kNotifyEnter, L'\r');
        return;
    }
    // A separator in the integer part only moves on; without a decimal part it is dropped.
    if (integerPart && (character == L',' || character == L'.')) {
        if (m_decimal) {
            (void)Ui::SetFocus(m_decimal->GetHandle());
            m_decimal->SelectAll();
        }
        return;
    }
    // Backspace in an empty decimal part goes back into the integer part, removes its last digit
    // and puts the caret at the end. This branch is only reached from the decimal part, so
    // m_decimal exists here.
    if (!integerPart && character == 8 && m_decimal->GetEditText().empty() && m_integer) {
        (void)Ui::SetFocus(m_integer->GetHandle());
        std::wstring text = m_integer->GetEditText();
        if (!text.empty())
            text.pop_back();
        (void)Ui::SetWindowText(m_integer->GetHandle(), text);
        m_integer->SetSelection(text.size(), text.size());
        return;
    }
    // With 3 integer digits, typing "123" moves the focus to the decimals after the "3", and their
    // text is selected so that it is overwritten.
    if (integerPart && character >= L'0' && character <= L'9' && m_decimal &&
        m_integer->GetEditText().size() >= static_cast<size_t>(m_integerDigits)) {
        (void)Ui::SetFocus(m_decimal->GetHandle());
        m_decimal->SelectAll();
    }
}

Ui::Edit* CVekInputCash::FocusedPart()
{
    const Ui::WindowHandle focus = Ui::GetFocus();
    if (m_integer && focus == m_integer->GetHandle())
        return m_integer.get();
    if (m_decimal && focus == m_decimal->GetHandle())
        return m_decimal.get();
    // When neither part has the focus, keys go to the first part.
    return m_integer ? static_cast<Ui::Edit*>(m_integer.get()) : m_decimal.get();
}

void CVekInputCash::OnSetFocus(Ui::WindowHandle)
{
    // The control never keeps the focus itself; it hands it to the first part at once.
    if (Ui::Edit* part = m_integer ? static_cast<Ui::Edit*>(m_integer.get()) : m_decimal.get())
        (void)Ui::SetFocus(part->GetHandle());
}

void CVekInputCash::OnChar(wchar_t character, intptr_t keyParam)
{
    if (Ui::Edit* part = FocusedPart())
        (void)Platform::SendMessage(part->GetHandle(), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

void CVekInputCash::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    if (Ui::Edit* part = FocusedPart())
        (void)Platform::SendMessage(part->GetHandle(), Ui::WM_KEYDOWN, virtualKey, keyParam);
}

void CVekInputCash::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    m_style.PaintFrame(painter, client, m_style.GetFrameKind());
    // Without an integer part, a "0" is painted before the separator, and the area is widened one
    // "0" to the left (not below 0) to make room for it.
    const std::wstring separator = m_integer ? m_separator : L"0" + m_separator;
    painter.SetFont(m_style.GetText().GetFont());
    painter.SetTextColor(m_style.GetTextColor());
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    Gfx::Rect area = m_separatorRect;
    if (!m_integer)
        area.Left = std::max(area.Left - m_style.GetText().GetTextExtent(L"0").Width, 0);
    using namespace Gfx::TextFormat;
    (void)painter.DrawText(separator, area, Center | SingleLine | Bottom | NoPrefix);
}

void CVekInputCash::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.TextField("amount", GetAmountText());
}
