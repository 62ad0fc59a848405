/*
 * Records the main window when built, then posts the message there with both parameters zero.
 */
#include "foundation/TEvent.h"

#include "foundation/MainWindow.h"

TEvent::TEvent(uint32_t message) : m_target(GetMainWindowHandle()), m_message(message) {}

bool TEvent::Post() const
{
    if (m_target == Platform::WindowHandle::None)
        return false;
    return Platform::PostMessage(m_target, GetMessageNumber(), m_wParam, m_lParam);
}
