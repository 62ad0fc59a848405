// Pressing and clicking of buttons.
#include "platform/ui/controls/ButtonBase.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace Ui {

void ButtonBase::Click()
{
    if (!IsCreated() || !IsEnabled())
        return;
    OnClicked();
    // Last: the owner may destroy the button in its handler.
    (void)NotifyOwner(BN_CLICKED);
}

void ButtonBase::SetCheck(uint32_t check)
{
    // Any value other than BST_CHECKED counts as unchecked, so 2 stores BST_UNCHECKED. The
    // comparison uses the normalised value, so setting the same state again does not repaint.
    check = check == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    if (check == m_check)
        return;
    m_check = check;
    Redraw();
}

void ButtonBase::SetPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Redraw();
}

void ButtonBase::OnStylusDown(Gfx::Point)
{
    if (!IsEnabled())
        return;
    (void)SetFocus(GetHandle());
    (void)SetCapture(GetHandle());
    m_tracking = true;
    SetPressed(true);
}

void ButtonBase::OnStylusMove(Gfx::Point point, bool down)
{
    // While the stylus is held, the pressed look follows whether the point is inside the client
    // rectangle. A move arriving with the stylus up changes nothing.
    if (m_tracking && down)
        SetPressed(GetClientRect(GetHandle()).Contains(point));
}

void ButtonBase::OnStylusUp(Gfx::Point point)
{
    if (!m_tracking)
        return;
    // Decides the click before anything is reset. Tracking is cleared before ReleaseCapture, so
    // any capture change it causes finds m_tracking already false.
    const bool click = GetClientRect(GetHandle()).Contains(point);
    m_tracking = false;
    SetPressed(false);
    if (GetCapture() == GetHandle())
        ReleaseCapture();
    // Click comes last because the owner may destroy the button while handling BN_CLICKED.
    if (click)
        Click();
}

void ButtonBase::OnCaptureChanged(WindowHandle next)
{
    // The capture moving to another window cancels a stylus press without a click. A change that
    // leaves the capture here is ignored.
    if (m_tracking && next != GetHandle()) {
        m_tracking = false;
        SetPressed(false);
    }
}

void ButtonBase::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    if (!IsEnabled())
        return;
    // Space only presses; the click waits for the matching key-up. Enter clicks at once, without a
    // pressed look.
    if (virtualKey == VK_SPACE) {
        m_spaceDown = true;
        SetPressed(true);
    } else if (virtualKey == VK_RETURN && ClicksOnEnter()) {
        Click();
    }
}

void ButtonBase::OnKeyUp(uint32_t virtualKey, intptr_t)
{
    // A Space release with no Space press recorded in this button is ignored, for example when the
    // focus arrived while Space was already held.
    if (virtualKey != VK_SPACE || !m_spaceDown)
        return;
    m_spaceDown = false;
    SetPressed(false);
    Click();
}

void ButtonBase::OnSetFocus(WindowHandle)
{
    Redraw();
}

void ButtonBase::OnKillFocus(WindowHandle)
{
    // Losing the focus cancels a Space press without a click. A stylus press is left alone,
    // because its capture decides when it ends.
    m_spaceDown = false;
    if (!m_tracking)
        SetPressed(false);
    Redraw();
}

intptr_t ButtonBase::OnOtherMessage(const Message& message)
{
    switch (message.Number) {
    case BM_GETSTATE:
        // For example, a checked, pressed and focused button answers 1 | 4 | 8 = 13.
        return static_cast<intptr_t>(m_check | (m_pressed ? BST_PUSHED : 0u) | (HasFocus() ? BST_FOCUS : 0u));
    case BM_SETSTATE:
        // BM_SETSTATE changes only the look; it neither starts tracking nor clicks.
        SetPressed(message.WParam != 0);
        return 0;
    case BM_CLICK:
        Click();
        return 0;
    case BM_GETCHECK:
        return static_cast<intptr_t>(m_check);
    case BM_SETCHECK:
        SetCheck(static_cast<uint32_t>(message.WParam));
        return 0;
    default:
        return Control::OnOtherMessage(message);
    }
}

void ButtonBase::DescribeTo(DumpWriter& writer) const
{
    writer.Field("pressed", m_pressed ? 1 : 0);
}

} // namespace Ui
