/*
 * Checks the agent's activity and timing helpers against a temporary terminal root. Signalling
 * activity sets the power manager's auto-reset named event and starts the idle timer kept in the
 * run folder, and a listener signals on every read. The module directory is copied into a char or
 * wide buffer only when it fits with its terminator. WaitUntilTime registers a time notification
 * that the manual clock ends and then removes.
 */
#include "LinkFixture.h"

#include "links/SystemActivity.h"

#include "platform/NamedObjects.h"
#include "platform/Clock.h"
#include "platform/SystemIdleTimer.h"
#include "platform/UserNotifications.h"
#include "platform/TerminalRoot.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>
#include <string>

namespace {

// Runs each test on the base's temporary terminal root; the idle test relies on it holding no idle
// state at the start.
class SystemActivity : public VekTest::TemporaryTerminalRoot { };

TEST_F(SystemActivity, EachSignalSetsThePowerManagersActivityEventOnce)
{
    auto watcher = Platform::NamedEvent::Create(
        "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
    ASSERT_TRUE(watcher);
    // Wait(0) polls without blocking. Because the event resets itself, a successful wait consumes
    // the signal, so the next poll times out until the next signal.
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout);
    VekAgent::SignalSystemActivity();
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Signaled);
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout); // taken by the wait
    VekAgent::SignalSystemActivity();
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Signaled);
}

TEST_F(SystemActivity, ASignalResetsTheTerminalsIdleTimerForEveryProcess)
{
    EXPECT_FALSE(Platform::GetSystemIdleMs().has_value()); // never used yet
    VekAgent::SignalSystemActivity();
    const auto idle = Platform::GetSystemIdleMs();
    ASSERT_TRUE(idle.has_value());
    // Kept wide on purpose: it checks that the timer restarted, not its exact value.
    EXPECT_LT(*idle, 60000u);
    // Kept in the run folder, where the terminal's other processes read it.
    EXPECT_TRUE(std::filesystem::exists(Platform::GetRunFolder() / "idle.state"));
}

TEST(ModuleDirectory, IsTheAgentsFolderOnTheTerminalWhenItFits)
{
    const std::wstring folder = L"\\Program Files\\VEK\\Agent";
    wchar_t wide[64] = {};
    ASSERT_EQ(VekAgent::GetModuleDirectory(wide, 64), wide);
    EXPECT_EQ(std::wstring(wide), folder);
    char bytes[64] = {};
    ASSERT_EQ(VekAgent::GetModuleDirectory(bytes, 64), bytes);
    EXPECT_EQ(std::string(bytes), "\\Program Files\\VEK\\Agent");
    // Exactly its length leaves no room for the terminator.
    EXPECT_EQ(VekAgent::GetModuleDirectory(wide, folder.size()), nullptr);
    // The folder is 24 characters, so 25 elements hold it and its terminator.
    EXPECT_EQ(VekAgent::GetModuleDirectory(wide, folder.size() + 1), wide);
    // A null buffer gets null back instead of a copy.
    EXPECT_EQ(VekAgent::GetModuleDirectory(static_cast<char*>(nullptr), 64), nullptr);
}

// A terminal that receives stays awake: the listener signals every read,
// also one that holds no frame it can decode.
TEST_F(SystemActivity, EveryReadOfAListenerIsActivity)
{
    auto watcher = Platform::NamedEvent::Create(
        "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
    ASSERT_TRUE(watcher);
    LinkTest::Terminal terminal;
    terminal.Listen();
    LinkTest::Host host;
    host.SetTerminalPort(terminal.Port());
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout);
    // These bytes form no frame, yet the read alone must fire the event.
    host.SendRaw({ 'n', 'o', 'i', 's', 'e' });
    // The listener reads on its own thread, so the signal is waited for rather than polled.
    EXPECT_EQ((*watcher)->Wait(10000), Platform::WaitResult::Signaled);
    host.Send(VekAgent::TCommand("RQ"), false, "request");
    EXPECT_EQ((*watcher)->Wait(10000), Platform::WaitResult::Signaled);
    // Pop(0) takes the connection the request opened without waiting, since the signal above shows
    // it was already read.
    auto connection = terminal.m_incoming.Pop(0);
    ASSERT_TRUE(connection);
    connection->ClearCurrentPacket();
    host.Cancel();
}

} // namespace

namespace {

class WaitUntilTime : public VekTest::TemporaryTerminalRoot {
protected:
    void TearDown() override
    {
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }
    // Turns the terminal's epoch plus an offset into broken-down local time. tm_year counts from
    // 1900 and tm_mon from 0, so a Month of 1 becomes tm_mon 0.
    static std::tm LocalIn(int64_t ms)
    {
        const Platform::LocalTime local = Platform::EpochMsToLocalTime(Platform::TerminalEpochMs() + ms);
        std::tm time {};
        time.tm_year = local.Year - 1900;
        time.tm_mon = local.Month - 1;
        time.tm_mday = local.Day;
        time.tm_hour = local.Hour;
        time.tm_min = local.Minute;
        time.tm_sec = local.Second;
        return time;
    }
    // A failed query counts as none, so the polling loop below keeps waiting instead of failing.
    static size_t Registered()
    {
        auto notifications = Platform::GetTimeNotifications();
        return notifications.Ok() ? notifications->size() : 0;
    }
};

// The wait follows the terminal's clock: the manual clock moved past the
// time ends it, and the notification it set is gone afterwards.
TEST_F(WaitUntilTime, EndsWhenTheTerminalsClockReachesTheTime)
{
    // The clock starts at 5000 ms, so the wait's target lies at 65000 ms on the terminal clock.
    Platform::UseManualClock(5000);
    auto wait = std::async(std::launch::async, [time = LocalIn(60000)] { return VekAgent::WaitUntilTime(time); });
    // Advancing the clock before the background wait has registered could let the time pass
    // unseen, so this polls until registration.
    while (Registered() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto registered = Platform::GetTimeNotifications();
    ASSERT_TRUE(registered.Ok());
    ASSERT_EQ(registered->size(), 1u);
    EXPECT_EQ(registered->front().Application, L"\\\\.\\Notifications\\NamedEvents\\VekAgentNotify");
    // This moves the clock to 64000 ms, 1000 ms short of the target, so the wait must still be
    // pending.
    Platform::AdvanceClock(59000);
    EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Moves on in 250 ms steps until the wait ends; four steps cover the last 1000 ms.
    while (wait.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        Platform::AdvanceClock(250);
    EXPECT_TRUE(wait.get());
    // Once the wait returns, its notification has been removed.
    EXPECT_EQ(Registered(), 0u);
    EXPECT_EQ(Platform::GetUserNotifications()->size(), 0u); // never seen as an event notification
}

TEST_F(WaitUntilTime, ATimePastEndsAtOnceAndNoTimeIsRefused)
{
    Platform::UseManualClock(5000);
    // An hour in the past returns true at once without registering anything.
    EXPECT_TRUE(VekAgent::WaitUntilTime(LocalIn(-3600000)));
    EXPECT_EQ(Registered(), 0u);
    std::tm none {};
    // tm_mon runs 0 to 11, so 13 cannot be converted; the call refuses it and registers nothing.
    none.tm_mon = 13;
    EXPECT_FALSE(VekAgent::WaitUntilTime(none));
    EXPECT_EQ(Registered(), 0u);
}

} // namespace
