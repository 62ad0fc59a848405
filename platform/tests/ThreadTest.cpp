/*
 * Exercises Platform::Thread and CriticalSection: starting suspended or running, resume counts,
 * exit codes, thread ids, joins with timeouts, cancel tokens and self-joins, and re-entrant
 * locking. Each thread test builds its thread through MustCreate, drives the entry lambda with
 * Events and atomics that both sides share, and checks the outcome through Join, HasEnded and
 * GetExitCode. The manual-clock test replaces the global clock and must restore the real one
 * before it ends.
 */
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

using Platform::Thread;
using Platform::WaitResult;

// Records a failed Create as a test failure and hands the created thread to the caller.
std::unique_ptr<Thread> MustCreate(Thread::Entry entry, Thread::StartMode mode)
{
    auto created = Thread::Create(std::move(entry), mode);
    EXPECT_TRUE(created.Ok());
    return std::move(created.Value());
}

TEST(Thread, ASuspendedThreadRunsOnlyOnceResumed)
{
    std::atomic<bool> ran{false};
    auto thread = MustCreate(
        [&] {
            ran = true;
            return 7u;
        },
        Thread::StartMode::Suspended);
    // Join(0) only polls: a suspended thread cannot finish, so it times out and has no exit code
    // yet.
    EXPECT_EQ(thread->Join(0), WaitResult::Timeout);
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(thread->GetExitCode().has_value());

    // Resume returns the previous suspend count, which is 1 for a thread created suspended.
    auto previous = thread->Resume();
    ASSERT_TRUE(previous.Ok());
    EXPECT_EQ(previous.Value(), 1u);
    EXPECT_EQ(thread->Join(Platform::kInfinite), WaitResult::Signaled);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(thread->HasEnded());
    EXPECT_EQ(thread->GetExitCode(), std::optional<uint32_t>(7u));

    // Resuming a thread that has already ended still succeeds and reports a count of 0.
    previous = thread->Resume();
    ASSERT_TRUE(previous.Ok());
    EXPECT_EQ(previous.Value(), 0u);
}

TEST(Thread, IdsAreUniqueAndKnownToTheThreadItself)
{
    // The test thread's own id is put into the set first, so no created thread may share it.
    std::set<uint32_t> ids{Platform::GetCurrentThreadId()};
    EXPECT_NE(Platform::GetCurrentThreadId(), 0u);
    EXPECT_EQ(Platform::GetCurrentThreadId(), Platform::GetCurrentThreadId());
    for (int i = 0; i < 8; ++i) {
        std::atomic<uint32_t> seen{0};
        auto thread = MustCreate(
            [&] {
                seen = Platform::GetCurrentThreadId();
                return 0u;
            },
            Thread::StartMode::Running);
        // Join comes before reading seen, so the store made inside the thread has happened.
        thread->Join(Platform::kInfinite);
        EXPECT_EQ(seen.load(), thread->GetId());
        // insert().second is false on a duplicate, so each of the eight threads, created one after
        // another after the previous one ended, must get a fresh id.
        EXPECT_TRUE(ids.insert(thread->GetId()).second) << "id reused: " << thread->GetId();
    }
    std::atomic<uint32_t> foreign{0};
    // A std::thread created outside Platform also gets an id that differs from all the others.
    std::thread plain([&] { foreign = Platform::GetCurrentThreadId(); });
    plain.join();
    EXPECT_TRUE(ids.insert(foreign.load()).second);
}

TEST(Thread, DestroyingANeverResumedThreadEndsItWithoutRunningIt)
{
    std::atomic<bool> ran{false};
    {
        // The unique_ptr destroys the thread at the end of this scope while it is still suspended.
        auto thread = MustCreate(
            [&] {
                ran = true;
                return 0u;
            },
            Thread::StartMode::Suspended);
    }
    EXPECT_FALSE(ran.load());
}

TEST(Thread, JoinTimesOutOnTheManualClockAndCanBeCancelled)
{
    // The advancer thread below moves the manual clock 5 ms per step, so Join(100) can reach its
    // timeout; it stops once Join returns.
    Platform::UseManualClock(0);
    Platform::Event release(Platform::ResetMode::Manual);
    auto thread = MustCreate(
        [&] {
            release.Wait(Platform::kInfinite);
            return 0u;
        },
        Thread::StartMode::Running);

    std::atomic<bool> done{false};
    std::thread advancer([&] {
        while (!done) {
            Platform::AdvanceClock(5);
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(thread->Join(100), WaitResult::Timeout);
    done = true;
    advancer.join();

    // A token that is already cancelled makes even an infinite Join return Cancelled while the
    // thread is still blocked on release.
    Platform::CancelToken cancel;
    cancel.Cancel();
    EXPECT_EQ(thread->Join(Platform::kInfinite, &cancel), WaitResult::Cancelled);

    release.Set();
    EXPECT_EQ(thread->Join(Platform::kInfinite), WaitResult::Signaled);
    Platform::UseRealClock();
}

TEST(Thread, AThreadJoiningItselfDoesNotHang)
{
    std::atomic<int> result{-1};
    Thread* self = nullptr;
    Platform::Event go(Platform::ResetMode::Manual);
    auto thread = MustCreate(
        [&] {
            go.Wait(Platform::kInfinite);
            // go keeps the thread waiting until self has been assigned; a Join on its own thread
            // returns Timeout and does not block.
            result = static_cast<int>(self->Join(Platform::kInfinite));
            return 0u;
        },
        Thread::StartMode::Running);
    self = thread.get();
    go.Set();
    thread->Join(Platform::kInfinite);
    EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Timeout));
}

TEST(CriticalSection, IsReEnterableByItsOwnerAndExcludesOthers)
{
    Platform::CriticalSection section;
    Platform::CriticalSectionGuard outer(section);
    {
        // The owner enters a second time while it still holds the section, and another thread's
        // TryEnter must fail.
        Platform::CriticalSectionGuard inner(section); // re-entry must not deadlock
        std::atomic<int> otherGot{-1};
        std::thread other([&] {
            const bool got = section.TryEnter();
            if (got)
                section.Leave();
            otherGot = got ? 1 : 0;
        });
        other.join();
        EXPECT_EQ(otherGot.load(), 0);
    }
    std::atomic<int> otherGot{-1};
    std::thread other([&] { otherGot = section.TryEnter() ? 1 : 0; });
    other.join();
    // The inner guard has released, but the outer entry still holds the section, so every entry
    // must be matched by a leave before others get in.
    EXPECT_EQ(otherGot.load(), 0); // still held once by this thread
}

} // namespace
