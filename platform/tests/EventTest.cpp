/*
 * Tests Platform::Event and WaitForAny: auto versus manual reset, the initial state, which index
 * wins, wakes from other threads, and timed waits measured on the manual clock. It also tests
 * CancelToken, which is checked ahead of any signal. ManualClockTest starts the manual clock at
 * 5000 and restores the real clock afterwards, so timeouts in those tests pass only when another
 * thread advances the clock.
 */
#include "platform/Clock.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Platform::Event;
using Platform::ResetMode;
using Platform::WaitResult;

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::UseManualClock(5000); }
    void TearDown() override { Platform::UseRealClock(); }
};

TEST(Event, ResetModeDecidesWhetherAWaitConsumesTheSignal)
{
    struct Case {
        ResetMode Mode;
        WaitResult SecondWait;
    };
    // Wait(0) polls without blocking. After one successful wait, an Auto event has consumed its
    // signal and times out, while a Manual event stays signaled.
    for (const Case& c : {Case{ResetMode::Auto, WaitResult::Timeout},
                          Case{ResetMode::Manual, WaitResult::Signaled}}) {
        Event event(c.Mode);
        EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
        event.Set();
        EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
        EXPECT_EQ(event.Wait(0), c.SecondWait);
        event.Reset();
        EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
    }
}

TEST(Event, StartsSetWhenAsked)
{
    // The second constructor argument starts the event already set.
    Event event(ResetMode::Auto, true);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
    // Because the event is auto-reset, the successful Wait cleared it.
    EXPECT_FALSE(event.IsSet());
}

TEST(Event, WaitForAnyTakesTheLowestSetIndexAndConsumesOnlyThatOne)
{
    Event first(ResetMode::Auto);
    Event second(ResetMode::Auto);
    Event third(ResetMode::Manual);
    second.Set();
    third.Set();

    // Index 0 is not set, so index 1 wins even though index 2 is also set, and only second loses
    // its signal.
    auto result = Platform::WaitForAny({&first, &second, &third}, 0);
    EXPECT_EQ(result.Result, WaitResult::Signaled);
    EXPECT_EQ(result.Index, 1u);
    EXPECT_FALSE(second.IsSet());
    EXPECT_TRUE(third.IsSet());

    first.Set();
    result = Platform::WaitForAny({&first, &second, &third}, 0);
    EXPECT_EQ(result.Index, 0u);
    // first and second have now both been consumed, leaving the manual third, which stays set.
    result = Platform::WaitForAny({&first, &second, &third}, 0);
    EXPECT_EQ(result.Index, 2u);
    EXPECT_TRUE(third.IsSet()); // manual reset stays set

    // An empty list returns Timeout at once, even with an infinite timeout.
    EXPECT_EQ(Platform::WaitForAny({}, Platform::kInfinite).Result, WaitResult::Timeout);
}

TEST(Event, SetOnAnotherThreadWakesAnUnlimitedWait)
{
    Event ready(ResetMode::Manual);
    Event wake(ResetMode::Auto);
    std::thread setter([&] {
        ready.Wait(Platform::kInfinite);
        // The setter may run before or during wake.Wait; either way the auto event keeps its
        // signal until the wait takes it.
        wake.Set();
    });
    ready.Set();
    EXPECT_EQ(wake.Wait(Platform::kInfinite), WaitResult::Signaled);
    setter.join();
}

TEST_F(ManualClockTest, ATimedWaitEndsOnlyWhenTheClockReachesItsDeadline)
{
    Event never(ResetMode::Auto);
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        while (!done) {
            // The advancer moves the manual clock 1 ms per loop, so the 250 ms deadline is reached
            // in manual time, not wall time.
            Platform::AdvanceClock(1);
            std::this_thread::yield();
        }
    });
    const uint64_t start = Platform::ClockNowMs();
    const WaitResult result = never.Wait(250);
    const uint64_t end = Platform::ClockNowMs();
    done = true;
    advancer.join();
    EXPECT_EQ(result, WaitResult::Timeout);
    EXPECT_GE(end - start, 250u);
}

TEST_F(ManualClockTest, ASetWakesATimedWaitWhileTheClockStandsStill)
{
    Event wake(ResetMode::Auto);
    Event ready(ResetMode::Manual);
    std::thread setter([&] {
        ready.Wait(Platform::kInfinite);
        wake.Set();
    });
    const uint64_t start = Platform::ClockNowMs();
    ready.Set();
    EXPECT_EQ(wake.Wait(1000), WaitResult::Signaled);
    // Nothing advances the clock in this test, so an unchanged time shows that Set, not the
    // deadline, ended the wait.
    EXPECT_EQ(Platform::ClockNowMs(), start);
    setter.join();
}

TEST_F(ManualClockTest, WaitForAnyTimesOutOnTheManualClock)
{
    Event first(ResetMode::Auto);
    Event second(ResetMode::Manual);
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        while (!done) {
            Platform::AdvanceClock(10);
            std::this_thread::yield();
        }
    });
    // The clock moves in 10 ms steps, so the 100 ms deadline passes after about ten steps while
    // neither event is set.
    const auto result = Platform::WaitForAny({&first, &second}, 100);
    done = true;
    advancer.join();
    EXPECT_EQ(result.Result, WaitResult::Timeout);
}

TEST(CancelToken, WakesABlockedWaitAndLeavesTheEventAlone)
{
    Platform::CancelToken cancel;
    Event event(ResetMode::Auto);
    Event ready(ResetMode::Manual);
    std::thread canceller([&] {
        ready.Wait(Platform::kInfinite);
        cancel.Cancel();
    });
    ready.Set();
    // The event is never set, so only the token can end this unlimited wait.
    EXPECT_EQ(event.Wait(Platform::kInfinite, &cancel), WaitResult::Cancelled);
    canceller.join();

    // A cancelled token wins over a set event, which keeps its signal.
    event.Set();
    // The cancelled token is checked before the event: both calls return Cancelled and leave the
    // auto event's signal in place.
    EXPECT_EQ(event.Wait(0, &cancel), WaitResult::Cancelled);
    EXPECT_EQ(Platform::WaitForAny({&event}, Platform::kInfinite, &cancel).Result,
              WaitResult::Cancelled);
    EXPECT_TRUE(event.IsSet());

    cancel.Reset();
    // Reset clears the cancellation, and the retained signal is then taken.
    EXPECT_EQ(event.Wait(0, &cancel), WaitResult::Signaled);
}

TEST(Event, AutoResetSetWakesExactlyOneOfManyWaiters)
{
    Event event(ResetMode::Auto);
    Event stop(ResetMode::Manual);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            // Each waiter also waits on stop so that the waiters not chosen can leave; Index 0
            // means the waiter got the event's signal.
            if (Platform::WaitForAny({&event, &stop}, Platform::kInfinite).Index == 0)
                ++woken;
        });
    }
    event.Set();
    // The one woken waiter consumed the signal; wait until it has.
    while (event.IsSet())
        std::this_thread::yield();
    stop.Set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 1);
}

} // namespace
