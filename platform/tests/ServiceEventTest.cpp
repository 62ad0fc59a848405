/*
 * Tests an event that a service signals by writing an 8-byte value to its descriptor. The signal
 * stays until Reset, wakes an unbounded wait on another thread, loses to a cancelled token, and a
 * timed wait ends once the manual clock passes the deadline. Each test builds its event with
 * MakeEvent, which records a failure and yields null if creation fails.
 */
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/ServiceEvent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using Platform::ServiceEvent;
using Platform::WaitResult;

std::unique_ptr<ServiceEvent> MakeEvent()
{
    auto created = ServiceEvent::Create();
    EXPECT_TRUE(created.Ok());
    return created.Ok() ? std::move(created.Value()) : nullptr;
}

// What a service does with the descriptor it was handed.
void SignalAsAService(int descriptor)
{
    // Writes exactly the eight bytes of a value of one; a short write fails the test.
    const uint64_t one = 1;
    ASSERT_EQ(::write(descriptor, &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

TEST(ServiceEvent, ASignalThroughTheDescriptorStaysUntilReset)
{
    auto event = MakeEvent();
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->IsSet());
    EXPECT_EQ(event->Wait(0), WaitResult::Timeout);
    SignalAsAService(event->GetDescriptor());
    SignalAsAService(event->GetDescriptor()); // two signals, one reset clears both
    // Waiting does not consume the signal, so a second wait, even an unbounded one, returns
    // Signaled at once.
    EXPECT_EQ(event->Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event->Wait(Platform::kInfinite), WaitResult::Signaled);
    event->Reset();
    EXPECT_FALSE(event->IsSet());
    event->Reset(); // resetting an unset event is harmless
    event->Set();
    EXPECT_TRUE(event->IsSet());
}

TEST(ServiceEvent, ASignalFromAnotherThreadWakesAnUnlimitedWait)
{
    auto event = MakeEvent();
    ASSERT_TRUE(event);
    // Manual reset lets the helper thread see the go-ahead whether it starts waiting before or
    // after Set.
    Platform::Event ready(Platform::ResetMode::Manual);
    std::thread service([&] {
        ready.Wait(Platform::kInfinite);
        SignalAsAService(event->GetDescriptor());
    });
    ready.Set();
    EXPECT_EQ(event->Wait(Platform::kInfinite), WaitResult::Signaled);
    service.join();
}

TEST(ServiceEvent, CancelWakesABlockedWaitAndWinsOverASignal)
{
    auto event = MakeEvent();
    ASSERT_TRUE(event);
    Platform::CancelToken cancel;
    Platform::Event ready(Platform::ResetMode::Manual);
    std::thread canceller([&] {
        ready.Wait(Platform::kInfinite);
        cancel.Cancel();
    });
    ready.Set();
    // The event is never set here, so only the cancel can end this wait.
    EXPECT_EQ(event->Wait(Platform::kInfinite, &cancel), WaitResult::Cancelled);
    canceller.join();

    event->Set();
    // With the event set and the token still cancelled, Wait reports Cancelled and leaves the
    // event set.
    EXPECT_EQ(event->Wait(0, &cancel), WaitResult::Cancelled);
    EXPECT_TRUE(event->IsSet());
    cancel.Reset();
    EXPECT_EQ(event->Wait(0, &cancel), WaitResult::Signaled);
}

TEST(ServiceEvent, ATimedWaitEndsWhenTheManualClockReachesItsDeadline)
{
    // The manual clock starts at 1000 ms, and the helper moves it 5 ms per step, so a 200 ms
    // deadline passes after about 40 steps.
    Platform::UseManualClock(1000);
    auto event = MakeEvent();
    ASSERT_TRUE(event);
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        while (!done) {
            Platform::AdvanceClock(5);
            std::this_thread::yield();
        }
    });
    const uint64_t start = Platform::ClockNowMs();
    const WaitResult result = event->Wait(200);
    const uint64_t end = Platform::ClockNowMs();
    done = true;
    advancer.join();
    // Restored before the checks, so a failing expectation cannot leave the manual clock in force
    // for later tests.
    Platform::UseRealClock();
    EXPECT_EQ(result, WaitResult::Timeout);
    // The check is at least rather than equal, because the helper may step past the deadline
    // before the waiter notices.
    EXPECT_GE(end - start, 200u);
}

} // namespace
