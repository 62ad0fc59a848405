/*
 * Tests when CVekThread starts and restarts, using a subclass whose Run pumps its platform queue
 * until a quit message. That Run counts runs and messages and returns the quit's first parameter
 * as its exit code. Each test stops the thread by posting that quit to GetThreadId and joining the
 * handle. So Start must return with a thread id whose queue already accepts messages.
 */
#include "foundation/CVekThread.h"

#include "platform/Event.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Pumps its platform queue until quit; counts runs and messages.
class PumpThread : public CVekThread {
public:
    std::atomic<int> Runs{0};
    std::atomic<int> Messages{0};
    // The event is auto-reset, so a single Wait consumes each signal from Run.
    Platform::Event Entered{Platform::ResetMode::Auto};

protected:
    uint32_t Run() override
    {
        ++Runs;
        Entered.Set();
        Platform::Message message;
        // GetMessage returns false on the quit, which leaves the quit in message, so its WParam
        // becomes the exit code.
        while (Platform::GetMessage(message))
            ++Messages;
        return static_cast<uint32_t>(message.WParam);
    }
};

TEST(CVekThread, StartsOnceAndStopsOnAQuitPostedToItsThreadId)
{
    PumpThread thread;
    // The id stays 0 until Start has created a thread.
    EXPECT_EQ(thread.GetThreadId(), 0u);
    ASSERT_TRUE(thread.Start());
    const uint32_t id = thread.GetThreadId();
    EXPECT_NE(id, 0u);
    // A quit posted at once is not lost, even before Run looks at its queue.
    EXPECT_TRUE(Platform::PostThreadMessage(id, 0x500, 0, 0));
    EXPECT_TRUE(Platform::PostThreadMessage(id, Platform::kQuitMessage, 12, 0));

    EXPECT_TRUE(thread.Start()); // already running, or finishing: no second run yet
    thread.GetThreadHandle()->Join(Platform::kInfinite);
    EXPECT_EQ(thread.Messages.load(), 1);
    // The exit code is the 12 sent as the quit's first parameter.
    EXPECT_EQ(thread.GetExitCode(), std::optional<uint32_t>(12u));
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CVekThread, ASecondStartWhileRunningCreatesNoSecondThread)
{
    PumpThread thread;
    ASSERT_TRUE(thread.Start());
    // Waiting for Entered makes sure Run is inside its loop before the repeated Start calls.
    thread.Entered.Wait(Platform::kInfinite);
    const uint32_t id = thread.GetThreadId();
    EXPECT_TRUE(thread.IsRunning());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(thread.Start());
    EXPECT_EQ(thread.GetThreadId(), id);
    Platform::PostThreadMessage(id, Platform::kQuitMessage, 0, 0);
    thread.GetThreadHandle()->Join(Platform::kInfinite);
    // Four calls to Start produced only one run.
    EXPECT_EQ(thread.Runs.load(), 1);
}

TEST(CVekThread, MayRunAgainAfterRunReturned)
{
    PumpThread thread;
    ASSERT_TRUE(thread.Start());
    const uint32_t firstId = thread.GetThreadId();
    Platform::PostThreadMessage(firstId, Platform::kQuitMessage, 1, 0);
    thread.GetThreadHandle()->Join(Platform::kInfinite);
    // Join can return before IsRunning drops, so the test yields until it does and only then
    // starts again.
    while (thread.IsRunning()) // Run has returned; the flag follows at once
        std::this_thread::yield();

    ASSERT_TRUE(thread.Start());
    // A restart creates a new thread, which has a different id.
    EXPECT_NE(thread.GetThreadId(), firstId);
    Platform::PostThreadMessage(thread.GetThreadId(), Platform::kQuitMessage, 2, 0);
    thread.GetThreadHandle()->Join(Platform::kInfinite);
    EXPECT_EQ(thread.Runs.load(), 2);
    EXPECT_EQ(thread.GetExitCode(), std::optional<uint32_t>(2u));
}

} // namespace
