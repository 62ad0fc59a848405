/*
 * Wraps the platform date-time picker in a frame window. Create makes the frame first, then the
 * picker as its child, then links the two and sets the fonts. After that, the picker reports each
 * character to its owner, selects the input method when it takes the focus, and answers colour
 * queries from the control's style. The picker window is destroyed before the frame member it sits
 * in.
 */
#include "screen/CVekDateTimeCtrl.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

CVekDateTimeCtrl::CVekDateTimeCtrl(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekDateTimeCtrl::~CVekDateTimeCtrl()
{
    Destroy(); // before the frame window, its parent
}

bool CVekDateTimeCtrl::Create(bool enabled, bool date, const Gfx::Rect& rect, const CVekInputStyleRef& style,
    const CVekStyles::CTextStyle* calendarStyle, Ui::WindowHandle parent, uint32_t id)
{
    m_style = CVekControlStyle(style);
    m_frame.SetFrameKind(m_style.GetFrameKind());
    if (!m_frame.Create(parent, id, rect, enabled))
        return false;
    // The picker's own border lies outside the frame's client area.
    const Gfx::Rect picker{-3, -3, rect.Width() + 3, rect.Height() + 3};
    const uint32_t pickerStyle = Ui::WS_CHILD | Ui::WS_VISIBLE | (enabled ? 0 : Ui::WS_DISABLED) |
        (date ? Ui::DTS_SHORTDATEFORMAT : Ui::DTS_TIMEFORMAT | Ui::DTS_UPDOWN);
    // For a 100 by 20 rect the picker spans (-3,-3) to (103,23) in the frame's coordinates. If the
    // picker cannot be made, the frame is destroyed again, so a failed Create leaves neither
    // window.
    if (!Ui::DateTimePicker::Create(m_frame.GetHandle(), id, picker, pickerStyle)) {
        (void)m_frame.Destroy();
        return false;
    }
    m_frame.SetFramed(GetHandle());
    (void)Ui::SetWindowFont(GetHandle(), m_style.GetText().GetDescription(), Ui::Repaint::Yes);
    if (calendarStyle != nullptr)
        SetCalendarFont(calendarStyle->GetDescription());
    return true;
}

void CVekDateTimeCtrl::SetEnabled(bool enabled)
{
    (void)Ui::EnableWindow(GetHandle(), enabled);
    if (!enabled)
        m_frame.SetFrameKind(CVekControlStyle::kNoFrame);
}

void CVekDateTimeCtrl::Show(bool shown)
{
    (void)Ui::ShowWindow(m_frame.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void CVekDateTimeCtrl::OnChar(wchar_t character, intptr_t keyParam)
{
    // The base picker takes the character first, and only then is the owner told of it.
    Ui::DateTimePicker::OnChar(character, keyParam);
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyCharacter, static_cast<uintptr_t>(character));
}

void CVekDateTimeCtrl::OnSetFocus(Ui::WindowHandle previous)
{
    Ui::DateTimePicker::OnSetFocus(previous);
    // Both conditions must hold: a request that is not automatic, or a picker with no devices set,
    // selects nothing.
    if (m_softInput.Automatic && m_devices != nullptr)
        m_devices->SelectInputMethod(m_softInput.Kind);
}

void CVekDateTimeCtrl::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

intptr_t CVekDateTimeCtrl::OnOtherMessage(const Ui::Message& message)
{
    if (message.Number == UM_ENABLE_CONTROL) {
        SetEnabled(message.WParam != 0);
        return 0;
    }
    return Ui::DateTimePicker::OnOtherMessage(message);
}

// Both arguments are ignored; the two colours come from the style, resolved at each query.
Ui::ControlColors CVekDateTimeCtrl::QueryColors(uint32_t, Ui::ControlColors)
{
    return {m_style.GetTextColor(), m_style.GetBackColor()};
}

void CVekDateTimeCtrl::DescribeTo(Ui::DumpWriter& writer) const
{
    Ui::DateTimePicker::DescribeTo(writer);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}
