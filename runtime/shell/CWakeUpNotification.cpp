/*
 * Arm and Disarm share the event, the notification handle, the stop token and the thread. Arm
 * disarms first and unwinds through Disarm on each failure. The wake-up thread reads m_event and
 * m_post until Disarm cancels and joins it.
 */
#include "shell/CWakeUpNotification.h"

#include "platform/MessageQueue.h"
#include "platform/UserNotifications.h"

#include <string_view>

namespace {

constexpr uint32_t kStopWaitMs = 10000;
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

} // namespace

CWakeUpNotification::CWakeUpNotification(Poster post) : m_post(std::move(post)) {}

CWakeUpNotification::~CWakeUpNotification()
{
    Disarm();
}

bool CWakeUpNotification::Arm()
{
    // Calling Arm twice leaves one thread and one notification, not two.
    Disarm();
    // A run that ended without disarming left its notification behind.
    if (auto notifications = Platform::GetUserNotifications()) {
        for (const Platform::UserNotification& stale : notifications.Value()) {
            if (stale.Application.find(kApplication) != std::wstring::npos)
                (void)Platform::ClearUserNotification(stale.Handle);
        }
    }

    auto event = Platform::NamedEvent::Create(kEventName, Platform::ResetMode::Auto, false);
    if (!event)
        return false;
    m_event = std::move(event.Value());
    auto notification = Platform::SetUserNotification(Platform::kNotificationEventWakeUp, kApplication);
    if (!notification) {
        Disarm();
        return false;
    }
    m_notification = notification.Value();

    // Without the reset, a cancel left by an earlier Disarm would end the new thread's first wait
    // at once.
    m_stop.Reset();
    auto thread = Platform::Thread::Create([this] { return WakeUpThread(); }, Platform::Thread::StartMode::Running);
    if (!thread) {
        Disarm();
        return false;
    }
    m_thread = std::move(thread.Value());
    return true;
}

void CWakeUpNotification::Disarm()
{
    if (m_thread) {
        m_stop.Cancel();
        (void)m_thread->Join(kStopWaitMs);
        m_thread.reset();
    }
    if (m_notification != 0) {
        (void)Platform::ClearUserNotification(m_notification);
        m_notification = 0;
    }
    // Closed only after the thread is joined, because that thread waits on this event.
    m_event.reset();
}

uint32_t CWakeUpNotification::WakeUpThread()
{
    const uint32_t message = Platform::RegisterWindowMessage(kMessageName);
    // A number outside the range the two constants bound ends the thread with 1 before any wait,
    // so nothing is ever posted.
    if (message < kFirstRegisteredMessage || message > kLastRegisteredMessage)
        return 1;
    // Ends when Disarm cancels the wait.
    while (m_event->Wait(Platform::kInfinite, &m_stop) == Platform::WaitResult::Signaled)
        m_post(message);
    return 0;
}
