/*
 * Tests the Platform clock in its manual mode, where UseManualClock fixes a start time and only
 * AdvanceClock moves it, and in its real mode. The tests cover 32-bit tick wrap, the coarse tick
 * count, Sleep, the local-time offset, clock hooks, and lock-free readers. Every TEST_F uses a
 * fixture whose TearDown switches back to the real clock, so later tests never inherit a manual
 * time.
 */
#include "platform/Clock.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ManualClock : public ::testing::Test {
protected:
    void TearDown() override { Platform::UseRealClock(); }
};

TEST_F(ManualClock, TickCountWrapsAt32Bits)
{
    // Traced: 0xFFFFFFF0 + 0x20 = 0x1'0000'0010, and keeping only the low 32 bits leaves 0x10.
    Platform::UseManualClock(0xFFFFFFF0ull);
    EXPECT_EQ(Platform::GetTickCount(), 0xFFFFFFF0u);
    Platform::AdvanceClock(0x20);
    EXPECT_EQ(Platform::GetTickCount(), 0x10u);
}

TEST_F(ManualClock, TheCoarseTickCountIsTheTickCountInManualModeAndNeverAheadOfItOtherwise)
{
    Platform::UseManualClock(0xFFFFFFF0ull);
    EXPECT_EQ(Platform::GetCoarseTickCount(), 0xFFFFFFF0u);
    // This advance crosses the 32-bit wrap: 0xFFFFFFF0 + 0x25 gives 0x15 for both counts.
    Platform::AdvanceClock(0x25);
    EXPECT_EQ(Platform::GetCoarseTickCount(), Platform::GetTickCount());
    Platform::UseRealClock();
    // Idle checks subtract a coarse mark from a tick count read later: the
    // difference must never be negative.
    for (int i = 0; i < 100000; ++i) {
        const uint32_t mark = Platform::GetCoarseTickCount();
        const uint32_t now = Platform::GetTickCount();
        // The cast to int32_t keeps a tick wrap between the two reads from looking like a huge
        // gap. A coarse mark ahead of the tick count would show up here as a negative difference.
        ASSERT_GE(static_cast<int32_t>(now - mark), 0) << i;
    }
}

TEST_F(ManualClock, SleepReturnsOnlyOnceTheClockHasAdvanced)
{
    Platform::UseManualClock(1000);
    std::atomic<uint64_t> sleptFrom{0};
    std::atomic<uint64_t> wokeAt{0};
    std::thread sleeper([&] {
        sleptFrom = Platform::ClockNowMs();
        Platform::Sleep(500);
        wokeAt = Platform::ClockNowMs();
    });
    // The sleeper reads wokeAt as 0 until it wakes, which works because the clock starts at 1000.
    // The 2000-step cap ends the loop after 20000 manual ms even if Sleep never returns.
    for (int step = 0; step < 2000 && wokeAt.load() == 0; ++step) {
        Platform::AdvanceClock(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sleeper.join();
    // Both reads come from the manual clock, so this asserts that at least 500 ms of advances
    // happened before Sleep(500) returned.
    EXPECT_GE(wokeAt.load() - sleptFrom.load(), 500u);
}

TEST_F(ManualClock, LocalTimeFollowsTheOffsetNotTheHostClock)
{
    Platform::UseManualClock(0);
    Platform::LocalTime wanted{2024, 3, 5, 14, 7, 9, 45, 0};
    ASSERT_TRUE(Platform::SetLocalTime(wanted));
    // The 1000 ms advance moves second 9 to 10 and leaves milliseconds at 45. DayOfWeek goes in as
    // 0 and is expected back as 2, so it is worked out from the date.
    Platform::AdvanceClock(1000);
    const Platform::LocalTime now = Platform::GetLocalTime();
    EXPECT_EQ(now.Year, 2024);
    EXPECT_EQ(now.Month, 3);
    EXPECT_EQ(now.Day, 5);
    EXPECT_EQ(now.Hour, 14);
    EXPECT_EQ(now.Minute, 7);
    EXPECT_EQ(now.Second, 10);
    EXPECT_EQ(now.Milliseconds, 45);
    EXPECT_EQ(now.DayOfWeek, 2);
    // TearDown restores only the real clock, so the offset set by SetLocalTime is cleared here.
    Platform::SetLocalTimeOffsetMs(0);
}

TEST_F(ManualClock, UnregisteringAHookWaitsForItsRunningCall)
{
    // A hook may refer to its wait's stack: once UnregisterClockHook has
    // returned, no call of it may still be running.
    Platform::UseManualClock(1000);
    Platform::Event entered(Platform::ResetMode::Manual);
    Platform::Event release(Platform::ResetMode::Manual);
    std::atomic<bool> unregistering{false};
    std::atomic<bool> unregistered{false};
    std::atomic<int> calls{0};
    std::atomic<bool> endedAfterUnregister{false};
    // The hook blocks on release, which keeps the advancer thread inside the call while the
    // remover runs.
    const uint64_t hook = Platform::RegisterClockHook([&] {
        ++calls;
        entered.Set();
        release.Wait(Platform::kInfinite);
        endedAfterUnregister = unregistered.load();
    });
    std::thread advancer([] { Platform::AdvanceClock(1); });
    // Waiting for entered ensures the hook call is under way before UnregisterClockHook starts.
    ASSERT_EQ(entered.Wait(Platform::kInfinite), Platform::WaitResult::Signaled);
    std::thread remover([&] {
        unregistering = true;
        Platform::UnregisterClockHook(hook);
        unregistered = true;
    });
    while (!unregistering)
        std::this_thread::yield();
    // The bounded yield loop lets an unregister that does not wait set unregistered before the
    // hook ends; the check at the end would then catch it.
    for (int i = 0; i < 1000 && !unregistered; ++i)
        std::this_thread::yield(); // give a remover that does not wait the chance to return
    release.Set();
    remover.join();
    advancer.join();
    EXPECT_FALSE(endedAfterUnregister.load());
    Platform::AdvanceClock(1);
    EXPECT_EQ(calls.load(), 1); // never called again
}

TEST_F(ManualClock, AHookMayUnregisterItself)
{
    Platform::UseManualClock(1000);
    int calls = 0;
    uint64_t hook = 0;
    // hook is captured by reference, so the call reads the id assigned after registration. Given
    // the previous test, unregistering from inside the running call must not wait on itself, or
    // this test would hang.
    hook = Platform::RegisterClockHook([&] {
        ++calls;
        Platform::UnregisterClockHook(hook);
    });
    Platform::AdvanceClock(1);
    Platform::AdvanceClock(1);
    EXPECT_EQ(calls, 1);
}

// The clock is read without a lock: readers on other threads see every
// manual run in order and never a time from before the run they are in.
TEST_F(ManualClock, ReadersOnOtherThreadsSeeTheManualTimeOnlyMoveForward)
{
    constexpr uint64_t kBase = uint64_t{1} << 40; // far from any real monotonic time
    constexpr uint64_t kRunSpacing = 1000000;
    Platform::UseManualClock(kBase);
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            uint64_t last = 0;
            while (!done.load()) {
                const uint64_t now = Platform::ClockNowMs();
                // A fault is any of three things: a time below kBase (a real-clock reading), a
                // step backwards, or the mode reading as not manual.
                if (now < kBase || now < last || !Platform::IsManualClock())
                    faults.fetch_add(1);
                last = now;
            }
        });
    }
    for (uint64_t run = 1; run <= 50; ++run) {
        // Each run restarts at a higher base, so time also rises across runs; the 200 steps of 3
        // add 600 within a run.
        Platform::UseManualClock(kBase + run * kRunSpacing);
        for (int step = 0; step < 200; ++step)
            Platform::AdvanceClock(3);
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(faults.load(), 0);
    // The last run starts at kBase + 50 * 1000000, and its 600 ms of steps end here.
    EXPECT_EQ(Platform::ClockNowMs(), kBase + 50 * kRunSpacing + 600);
}

TEST(Clock, SetLocalTimeRefusesInvalidFields)
{
    // Month 13 and hour 24 are each out of range and refused.
    EXPECT_FALSE(Platform::SetLocalTime(Platform::LocalTime{2024, 13, 1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(Platform::SetLocalTime(Platform::LocalTime{2024, 1, 1, 24, 0, 0, 0, 0}));
}

} // namespace
