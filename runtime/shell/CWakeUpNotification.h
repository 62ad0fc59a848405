// The runtime's wake-up notification: when the terminal wakes up, the
// registered message "VEK WakeUp" goes to every top-level window, so that the
// main window can bring its links and devices back.
//
// Arm clears a notification a crashed run left behind, makes the
// auto-reset named event "VEK WakeUpEvent", registers the terminal's
// wake-up notification on it (platform/UserNotifications.h) and starts the
// wake-up thread, which waits on the event and hands the message to the
// poster each time it is set. Disarm (also the destructor) stops the
// thread, clears the notification and closes the event.
//
// Owned by the application object; armed and disarmed on the user-interface
// thread. The poster runs on the wake-up thread.
#pragma once

#include "platform/NamedObjects.h"
#include "platform/Thread.h"
#include "platform/Wait.h"

#include <cstdint>
#include <functional>
#include <memory>

class CWakeUpNotification {
public:
    static constexpr char kEventName[] = "VEK WakeUpEvent";
    static constexpr wchar_t kApplication[] = L"\\\\.\\Notifications\\NamedEvents\\VEK WakeUpEvent";
    static constexpr char kMessageName[] = "VEK WakeUp";

    // post: sends the registered message (its number) on; the runtime posts
    // it to every top-level window.
    using Poster = std::function<void(uint32_t message)>;
    explicit CWakeUpNotification(Poster post);
    ~CWakeUpNotification();
    CWakeUpNotification(const CWakeUpNotification&) = delete;
    CWakeUpNotification& operator=(const CWakeUpNotification&) = delete;

    // True when armed; false (and nothing left behind) when the event, the
    // notification or the thread cannot be made.
    bool Arm();
    void Disarm();
    [[nodiscard]] bool IsArmed() const { return m_thread != nullptr; }

private:
    uint32_t WakeUpThread();

    Poster m_post;
    std::unique_ptr<Platform::NamedEvent> m_event;
    uint32_t m_notification = 0; // 0: none registered
    Platform::CancelToken m_stop;
    std::unique_ptr<Platform::Thread> m_thread;
};
