/*
 * Tests Platform::Timer on the manual clock, which the fixture sets to 1000 ms before each test
 * and restores to the real clock afterwards. Tests move time with AdvanceClock, and
 * AdvanceThroughFence makes sure every callback due within the advance has run before counts are
 * read. The tests cover periodic and one-shot firing, cancelling from inside a callback, Cancel
 * waiting for a running callback, and refusal of bad arguments.
 */
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Platform::Timer;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::UseManualClock(1000); }
    void TearDown() override { Platform::UseRealClock(); }

    static std::unique_ptr<Timer> MustStart(uint32_t periodMs, Timer::Kind kind,
                                            std::function<void()> callback)
    {
        auto started = Timer::Start(periodMs, kind, std::move(callback));
        EXPECT_TRUE(started.Ok());
        // Returns nullptr on failure, so the test records an error instead of moving out of a
        // failed result.
        return started.Ok() ? std::move(started.Value()) : nullptr;
    }

    // Timers fire in deadline order on one thread: once a fence timer due
    // after every deadline of interest has fired, all of those have run.
    static void AdvanceThroughFence(uint64_t ms)
    {
        Platform::Event fenced(Platform::ResetMode::Manual);
        // The fence is due exactly at the end of the advance, so it fires after every earlier
        // deadline; it is destroyed on return.
        auto fence = MustStart(static_cast<uint32_t>(ms), Timer::Kind::OneShot,
                               [&] { fenced.Set(); });
        Platform::AdvanceClock(ms);
        fenced.Wait(Platform::kInfinite);
    }
};

TEST_F(TimerTest, APeriodicTimerFiresOncePerPeriodOfTheManualClock)
{
    std::mutex lock;
    std::vector<uint64_t> firedAt;
    auto timer = MustStart(100, Timer::Kind::Periodic, [&] {
        std::lock_guard guard(lock);
        firedAt.push_back(Platform::ClockNowMs());
    });
    // The timer started at 1000 with a 100 ms period; advancing 1050 reaches 2050, passing
    // deadlines 1100 through 2000, which gives ten firings.
    AdvanceThroughFence(1050);
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(firedAt.size(), 10u);
        EXPECT_GE(firedAt.front(), 1100u); // never before its deadline
    }
    EXPECT_TRUE(timer->IsActive());

    timer->Cancel();
    EXPECT_FALSE(timer->IsActive());
    // Once cancelled, the timer does not fire again during a further 500 ms.
    AdvanceThroughFence(500);
    std::lock_guard guard(lock);
    EXPECT_EQ(firedAt.size(), 10u);
}

TEST_F(TimerTest, AOneShotTimerFiresOnceAtItsDeadline)
{
    std::atomic<int> fired{0};
    auto timer = MustStart(200, Timer::Kind::OneShot, [&] { ++fired; });
    // At 1150 the deadline of 1200 has not come yet; the next advance to 2150 passes it, and the
    // timer fires only once.
    AdvanceThroughFence(150);
    EXPECT_EQ(fired.load(), 0);
    EXPECT_TRUE(timer->IsActive());
    AdvanceThroughFence(1000);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_FALSE(timer->IsActive());
}

TEST_F(TimerTest, ACallbackMayCancelItsOwnTimer)
{
    std::atomic<int> fired{0};
    std::unique_ptr<Timer> timer;
    Platform::Event armed(Platform::ResetMode::Manual);
    timer = MustStart(10, Timer::Kind::Periodic, [&] {
        // The callback waits on armed until timer has been assigned. With a 10 ms period, 100 ms
        // would give ten firings, and the Cancel keeps it at one.
        armed.Wait(Platform::kInfinite);
        ++fired;
        timer->Cancel(); // must not wait for itself
    });
    armed.Set();
    AdvanceThroughFence(100);
    EXPECT_EQ(fired.load(), 1);
}

TEST_F(TimerTest, CancelWaitsForARunningCallback)
{
    Platform::Event inside(Platform::ResetMode::Manual);
    Platform::Event release(Platform::ResetMode::Manual);
    std::atomic<bool> finished{false};
    auto timer = MustStart(10, Timer::Kind::OneShot, [&] {
        inside.Set();
        release.Wait(Platform::kInfinite);
        finished = true;
    });
    // The advance lands exactly on the deadline of 1010; waiting on inside makes sure the callback
    // is running before Cancel is called.
    Platform::AdvanceClock(10);
    inside.Wait(Platform::kInfinite);
    std::atomic<bool> finishedWhenCancelReturned{false};
    std::thread canceller([&] {
        timer->Cancel();
        finishedWhenCancelReturned = finished.load();
    });
    release.Set();
    canceller.join();
    // finished was already true when Cancel returned, which shows that Cancel blocked until the
    // callback ended.
    EXPECT_TRUE(finishedWhenCancelReturned.load());
}

TEST(Timer, RefusesAPeriodicTimerWithoutAPeriod)
{
    // Start refuses a periodic timer with a zero period and any timer without a callback.
    EXPECT_EQ(Timer::Start(0, Timer::Kind::Periodic, [] {}).GetError(),
              Platform::Error::InvalidParameter);
    EXPECT_EQ(Timer::Start(10, Timer::Kind::OneShot, nullptr).GetError(),
              Platform::Error::InvalidParameter);
}

} // namespace
