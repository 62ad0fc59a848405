/*
 * Checks that CWakeUpNotification keeps one wake-up user notification under its application name,
 * calls its callback with a message number each time the wake-up event is signaled, and on Disarm
 * removes its own registration while another program's stays. CountOurs counts registrations by
 * kApplication and requires each of them to be for the wake-up event.
 */
#include "shell/CWakeUpNotification.h"

#include "platform/Event.h"
#include "platform/UserNotifications.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class WakeUpNotificationTest : public VekTest::TemporaryTerminalRoot {
protected:
    size_t CountOurs()
    {
        auto notifications = Platform::GetUserNotifications();
        EXPECT_TRUE(notifications.Ok());
        size_t count = 0;
        for (const auto& notification : notifications.Value()) {
            if (notification.Application == CWakeUpNotification::kApplication) {
                EXPECT_EQ(notification.Event, Platform::kNotificationEventWakeUp);
                ++count;
            }
        }
        return count;
    }
};

TEST_F(WakeUpNotificationTest, AWakeUpPostsTheMessageUntilDisarmed)
{
    // Auto-reset, so each wait below sees exactly one new post.
    Platform::Event posted(Platform::ResetMode::Auto, false);
    std::atomic<uint32_t> message{0};
    std::atomic<int> count{0};
    CWakeUpNotification notification([&](uint32_t number) {
        message = number;
        ++count;
        posted.Set();
    });
    ASSERT_TRUE(notification.Arm());
    EXPECT_EQ(CountOurs(), 1u);

    // Real time: the wake-up thread needs to run, however loaded the machine.
    for (int wake = 1; wake <= 2; ++wake) {
        // One notification is registered for the event, so signaling wakes one.
        EXPECT_EQ(Platform::SignalNotificationEvent(Platform::kNotificationEventWakeUp), 1u);
        ASSERT_EQ(posted.Wait(30000), Platform::WaitResult::Signaled);
        EXPECT_EQ(count.load(), wake);
    }
    // The posted message number must fall between 0xC000 and 0xFFFF.
    EXPECT_GE(message.load(), 0xC000u);
    EXPECT_LE(message.load(), 0xFFFFu);
    // Other events are not ours.
    EXPECT_EQ(Platform::SignalNotificationEvent(Platform::kNotificationEventRs232Detected), 0u);

    notification.Disarm();
    EXPECT_FALSE(notification.IsArmed());
    EXPECT_EQ(CountOurs(), 0u);
    // After disarming, no notification is woken and the callback count stays at 2.
    EXPECT_EQ(Platform::SignalNotificationEvent(Platform::kNotificationEventWakeUp), 0u);
    EXPECT_EQ(count.load(), 2);
}

TEST_F(WakeUpNotificationTest, ArmingAfterACrashLeavesOneNotification)
{
    // What a run that crashed leaves behind, beside a notification of
    // another program.
    ASSERT_TRUE(Platform::SetUserNotification(Platform::kNotificationEventWakeUp, CWakeUpNotification::kApplication).Ok());
    ASSERT_TRUE(Platform::SetUserNotification(Platform::kNotificationEventWakeUp, L"\\Windows\\other.exe").Ok());
    EXPECT_EQ(CountOurs(), 1u);

    CWakeUpNotification notification([](uint32_t) {});
    ASSERT_TRUE(notification.Arm());
    EXPECT_EQ(CountOurs(), 1u);
    // Arming a second time replaces the registration instead of adding one.
    ASSERT_TRUE(notification.Arm()); // again: still one
    EXPECT_EQ(CountOurs(), 1u);
    notification.Disarm();
    EXPECT_EQ(CountOurs(), 0u);
    auto left = Platform::GetUserNotifications();
    ASSERT_TRUE(left.Ok());
    ASSERT_EQ(left.Value().size(), 1u);
    // Disarm removed only our registration; the other program's is kept.
    EXPECT_EQ(left.Value()[0].Application, L"\\Windows\\other.exe");
}

} // namespace
