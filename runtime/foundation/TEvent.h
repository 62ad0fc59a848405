// A prepared window message for the application's main window.
//
// The target is the main window at construction (none when there is none
// yet); Post hands {target, number, 0, 0} to Platform::PostMessage. The
// execute loop builds one with the quit message (18) to end the application
// after a failure it cannot go on from. Any thread; owned by its maker.
#pragma once

#include "platform/MessageQueue.h"

#include <cstdint>

class TEvent {
public:
    explicit TEvent(uint32_t message);
    virtual ~TEvent() = default;

    [[nodiscard]] virtual uint32_t GetMessageNumber() const { return m_message; }
    [[nodiscard]] Platform::WindowHandle GetTarget() const { return m_target; }

    // Posts the message to the target. False, and nothing posted, when there
    // is no target or the target has gone.
    bool Post() const;

private:
    Platform::WindowHandle m_target;
    uint32_t m_message;
    uintptr_t m_wParam = 0;
    intptr_t m_lParam = 0;
};
