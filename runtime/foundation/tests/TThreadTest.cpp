/*
 * Tests TThread, which starts suspended and enters Run only after Resume. Posted messages are
 * taken newest first, and PostQuit posts kQuitCode, which RecordingThread's loop stops on. With a
 * queue, each post clears the event word and sets an auto-reset event. Without a queue, posts are
 * ignored and GetMessage returns false instead of blocking.
 */
#include "foundation/TThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Records every message until quit; counts how often Run was entered.
class RecordingThread : public TThread {
public:
    explicit RecordingThread(QueueMode queue) : TThread(queue) {}

    // Received is written only by the worker thread and read only after Join. Runs is atomic
    // because it is read before the thread starts.
    std::vector<std::pair<uint32_t, uint32_t>> Received;
    std::atomic<int> Runs{0};

    using TThread::GetMessage;

protected:
    uint32_t Run() override
    {
        ++Runs;
        uint32_t code = 0;
        uint32_t parameter = 0;
        // The loop ends when GetMessage fails or the quit code arrives; the quit itself is not
        // recorded. 5 becomes the exit code checked below.
        while (GetMessage(code, parameter) && code != kQuitCode)
            Received.emplace_back(code, parameter);
        return 5;
    }
};

TEST(TThread, RunsOnlyOnceResumedAndTakesMessagesNewestFirst)
{
    RecordingThread thread(TThread::QueueMode::With);
    thread.PostMessage(10, 100);
    thread.PostMessage(20, 200);
    thread.PostMessage(30, 300);
    // Join(0) times out because nothing runs before Resume.
    EXPECT_EQ(thread.GetThreadHandle().Join(0), Platform::WaitResult::Timeout);
    EXPECT_EQ(thread.Runs.load(), 0);
    EXPECT_EQ(thread.GetMessageCount(), 3u);

    // The first Resume returns 1; once the thread has finished, Resume returns 0.
    EXPECT_EQ(thread.Resume(), 1u);
    // Taken newest first: 30, 20, 10. The quit posted now is newer than all
    // that remain, so post it only once the three are gone.
    while (thread.GetMessageCount() != 0)
        std::this_thread::yield();
    thread.PostQuit();
    EXPECT_EQ(thread.GetThreadHandle().Join(Platform::kInfinite), Platform::WaitResult::Signaled);
    // The exit code is Run's return value.
    EXPECT_EQ(thread.GetThreadHandle().GetExitCode(), std::optional<uint32_t>(5u));
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{30, 300}, {20, 200}, {10, 100}};
    EXPECT_EQ(thread.Received, expected);
    EXPECT_EQ(thread.Resume(), 0u);
}

TEST(TThread, AQuitPostedAfterOtherMessagesIsTakenFirst)
{
    RecordingThread thread(TThread::QueueMode::With);
    thread.PostMessage(10, 1);
    thread.PostQuit();
    // The quit is the newest message, so Run takes it first and stops before reaching message 10.
    thread.Resume();
    thread.GetThreadHandle().Join(Platform::kInfinite);
    EXPECT_TRUE(thread.Received.empty());
    EXPECT_EQ(thread.GetMessageCount(), 1u); // still queued; freed with the object
}

TEST(TThread, PostsClearTheEventWordAndSetTheEvent)
{
    RecordingThread thread(TThread::QueueMode::With);
    ASSERT_NE(thread.GetQueueEvent(), nullptr);
    // The event word is set nonzero so that the post's clearing of it shows.
    thread.SetEventWord(3);
    thread.PostMessage(7, 0);
    EXPECT_EQ(thread.GetEventWord(), 0u);
    EXPECT_EQ(thread.GetQueueEvent()->Wait(0), Platform::WaitResult::Signaled);
    EXPECT_EQ(thread.GetQueueEvent()->Wait(0), Platform::WaitResult::Timeout); // auto-reset
}

TEST(TThread, WithoutAQueuePostsAreIgnored)
{
    RecordingThread thread(TThread::QueueMode::Without);
    EXPECT_FALSE(thread.HasQueue());
    EXPECT_EQ(thread.GetQueueEvent(), nullptr);
    thread.SetEventWord(9);
    thread.PostMessage(10, 1);
    thread.PostQuit();
    EXPECT_EQ(thread.GetMessageCount(), 0u);
    EXPECT_EQ(thread.GetEventWord(), 9u);
    uint32_t code = 0;
    uint32_t parameter = 0;
    EXPECT_FALSE(thread.GetMessage(code, parameter)); // nothing to wait on: no hang
}

// The counter is global because the thread object is already destroyed when it is checked.
std::atomic<int> g_unresumedRuns{0};

class UnresumedThread : public TThread {
public:
    UnresumedThread() : TThread(QueueMode::With) {}

protected:
    uint32_t Run() override
    {
        ++g_unresumedRuns;
        return 0;
    }
};

TEST(TThread, DestroyingANeverResumedThreadWithQueuedMessagesNeverRunsIt)
{
    {
        UnresumedThread thread;
        thread.PostMessage(1, 1);
        thread.PostMessage(2, 2);
        EXPECT_EQ(thread.GetMessageCount(), 2u);
    } // the queued records go with it (the leak checker watches)
    // The destructor does not start a thread that was never resumed.
    EXPECT_EQ(g_unresumedRuns.load(), 0);
}

} // namespace
