/*
 * Provides the frame window that input controls are drawn inside and the shared helper that sends
 * a control's hot keys to its top-level window. The shape paints its frame from a borrowed style
 * and then has the framed control repaint over it. It passes the focus and typed keys on to that
 * control.
 */
#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

// The handle chain is walked up to the window with no parent, which is treated as the main window.
void ForwardHotKeyToMainWindow(Ui::WindowHandle control, int id, uint32_t modifiers, uint32_t virtualKey)
{
    Ui::WindowHandle top = control;
    for (Ui::WindowHandle parent = Ui::GetParent(top); parent != Ui::WindowHandle::None; parent = Ui::GetParent(top))
        top = parent;
    // A control with no parent sends nothing. Its own OnHotKey calls this helper, so sending to
    // itself would start the loop again.
    if (top != control) {
        (void)Platform::SendMessage(top, Ui::WM_HOTKEY, static_cast<uintptr_t>(id),
            static_cast<intptr_t>((virtualKey << 16) | (modifiers & 0xFFFF)));
    }
}

// Only a pointer to the style is kept, so the style must outlive the shape. The frame kind is
// copied and can be changed later with SetFrameKind.
CVekInputShape::CVekInputShape(const CVekControlStyle& style)
    : m_style(&style)
    , m_frameKind(style.GetFrameKind())
{
}

CVekInputShape::~CVekInputShape()
{
    Destroy();
}

bool CVekInputShape::Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, bool enabled)
{
    const uint32_t style = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    if (!Ui::Window::Create({kClassName, style, bounds, parent, id, L""}))
        return false;
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    return true;
}

void CVekInputShape::SetFrameKind(int32_t kind)
{
    // The change shows only at the next paint, which the invalidation below requests.
    m_frameKind = kind;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekInputShape::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    m_style->PaintFrame(painter, Ui::GetClientRect(GetHandle()), m_frameKind);
    if (m_framed != Ui::WindowHandle::None)
        (void)Ui::InvalidateRect(m_framed, std::nullopt, Ui::Erase::No); // the control draws over the frame
}

void CVekInputShape::OnSetFocus(Ui::WindowHandle)
{
    if (m_framed != Ui::WindowHandle::None)
        (void)Ui::SetFocus(m_framed);
}

void CVekInputShape::OnChar(wchar_t character, intptr_t keyParam)
{
    // Keys are posted here, not sent, so the framed control handles them after this handler
    // returns.
    if (m_framed != Ui::WindowHandle::None)
        (void)Platform::PostMessage(m_framed, Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

void CVekInputShape::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    if (m_framed != Ui::WindowHandle::None)
        (void)Platform::PostMessage(m_framed, Ui::WM_KEYDOWN, virtualKey, keyParam);
}

void CVekInputShape::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekInputShape::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("frame", m_frameKind);
}
