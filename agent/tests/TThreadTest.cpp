/*
 * Checks TThread and TEvent with a Worker whose Run counts itself, signals Started and then blocks
 * on its own leave event, driven through Start, Stop and IsRunning. The timed cases use the manual
 * clock, which the test moves in small steps while the waiting call runs on another thread. The
 * tests rely on an event wait with 0 not returning until the event is set, while Stop(0) only
 * polls.
 */
#include "core/TEvent.h"
#include "core/TThread.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace VekAgent;

namespace {

// Runs until told to leave; counts its runs.
class Worker : public TThread {
public:
    // Leave is set before Stop so a Run still blocked on it can return.
    ~Worker() override
    {
        m_leave.Set();
        Stop(0);
    }
    std::atomic<int> Runs{0};
    TEvent Started;
    void Leave() { m_leave.Set(); }
    void Hold() { m_leave.Reset(); }

protected:
    // Runs is incremented before Started is set, so a test that waits on Started sees the new
    // count.
    void Run() override
    {
        ++Runs;
        Started.Set();
        m_leave.Wait(0);
    }

private:
    TEvent m_leave;
};

class ThreadsOnManualClock : public ::testing::Test {
protected:
    void SetUp() override { Platform::UseManualClock(5000); }
    void TearDown() override { Platform::UseRealClock(); }
};

TEST(TThread, StartTwiceMakesOneThreadAndRestartsAfterRunEnds)
{
    Worker worker;
    EXPECT_TRUE(worker.Start());
    // A second Start while Run is still blocked adds no thread: Runs ends at 1.
    EXPECT_TRUE(worker.Start());
    worker.Started.Wait(0);
    EXPECT_TRUE(worker.IsRunning());
    worker.Leave();
    EXPECT_TRUE(worker.Stop(10000));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.Runs.load(), 1);
    // A new Start runs Run again on a new thread; Leave is still set.
    EXPECT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Stop(10000));
    EXPECT_EQ(worker.Runs.load(), 2);
}

TEST(TThread, StopOfANeverStartedThreadReturnsAtOnce)
{
    Worker worker;
    EXPECT_TRUE(worker.Stop(0));
    EXPECT_FALSE(worker.IsRunning());
}

TEST_F(ThreadsOnManualClock, StopAnswersFalseAfterItsGraceTimeAndTheThreadRunsOn)
{
    Worker worker;
    ASSERT_TRUE(worker.Start());
    worker.Started.Wait(0);
    // Stop waits on the manual clock, which moves 100 ms per 2 ms of real time, so its 5000 ms
    // grace ends after about 50 steps.
    auto stop = std::async(std::launch::async, [&] { return worker.Stop(5000); });
    while (stop.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        Platform::AdvanceClock(100);
    EXPECT_FALSE(stop.get());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Stop(0)); // 0 only polls
    worker.Leave();
    // Back on the real clock so the last 10000 ms grace is measured in real time.
    Platform::UseRealClock();
    EXPECT_TRUE(worker.Stop(10000));
}

TEST_F(ThreadsOnManualClock, EventWaitTimesOutOnTheClockAndResetBeforeSetIsHarmless)
{
    TEvent event;
    event.Reset();
    auto wait = std::async(std::launch::async, [&] { return event.Wait(200); });
    while (wait.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        Platform::AdvanceClock(50);
    EXPECT_FALSE(wait.get());
    event.Set();
    EXPECT_TRUE(event.Wait(200));
    EXPECT_TRUE(event.Wait(0)); // manual reset: stays set
}

TEST_F(ThreadsOnManualClock, WaitForEitherEventWakesOnTheSecondAndResetsNeither)
{
    TEvent first, second;
    auto wait = std::async(std::launch::async, [&] { return WaitForEitherEvent(first, second, 0); });
    second.Set();
    EXPECT_TRUE(wait.get());
    EXPECT_FALSE(first.IsSet());
    EXPECT_TRUE(second.IsSet());
    second.Reset();
    auto timed = std::async(std::launch::async, [&] { return WaitForEitherEvent(first, second, 100); });
    while (timed.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        Platform::AdvanceClock(25);
    EXPECT_FALSE(timed.get());
}

} // namespace
