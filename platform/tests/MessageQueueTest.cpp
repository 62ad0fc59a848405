/*
 * Tests per-thread message queues: posts to threads and windows, synchronous sends answered by the
 * owner's handler, cancellation, timers, paint marks, a bounded queue, registered message numbers
 * and idle waiting. RecordingWindow logs message numbers under a lock and answers WParam plus
 * LParam unless OnMessage overrides the answer. WindowThread starts a thread that registers one
 * window and pumps GetMessage and DispatchMessage until a quit message, whose WParam becomes the
 * exit code. Tests that call UseManualClock restore the real clock with UseRealClock before
 * ending.
 */
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Platform::Message;
using Platform::Thread;
using Platform::WaitResult;
using Platform::WindowHandle;

// A window whose handler records what it got and may run an action.
class RecordingWindow : public Platform::MessageHandler {
public:
    // Runs on whichever thread dispatches or is sent the message; tests read the log from other
    // threads, hence the lock.
    intptr_t HandleMessage(const Message& message) override
    {
        {
            std::lock_guard guard(m_lock);
            m_numbers.push_back(message.Number);
        }
        // Called outside the lock, so a handler that sends, posts or blocks does not hold m_lock
        // meanwhile.
        if (OnMessage)
            return OnMessage(message);
        // Default answer: a send with WParam 40 and LParam 2 answers 42.
        return static_cast<intptr_t>(message.WParam) + message.LParam;
    }
    // Returns a copy taken under the lock.
    std::vector<uint32_t> Numbers()
    {
        std::lock_guard guard(m_lock);
        return m_numbers;
    }
    // Optional override of the answer; tests set it before the message that uses it is sent.
    std::function<intptr_t(const Message&)> OnMessage;

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_numbers;
};

// Starts the entry at once and hands ownership of the Thread to the caller.
std::unique_ptr<Thread> Start(Thread::Entry entry)
{
    auto created = Thread::Create(std::move(entry), Thread::StartMode::Running);
    EXPECT_TRUE(created.Ok());
    return std::move(created.Value());
}

// A thread that owns one window and pumps its queue until quit.
class WindowThread {
public:
    // Returns only after the new thread has registered the window, so Handle() is valid; that
    // thread owns the window and handles all of its messages.
    explicit WindowThread(RecordingWindow& window)
    {
        m_thread = Start([this, &window] {
            m_handle = Platform::RegisterWindow(window);
            // Manual reset, so the constructor's Wait returns even when Set ran first.
            m_ready.Set();
            Message message;
            while (Platform::GetMessage(message))
                Platform::DispatchMessage(message);
            // GetMessage returns false on the quit message and leaves it in message, so its WParam
            // is the exit code.
            return static_cast<uint32_t>(message.WParam);
        });
        m_ready.Wait(Platform::kInfinite);
    }
    ~WindowThread() { Stop(); }
    // Posts quit and joins; 0xFFFFFFFF stands for no exit code. The destructor calls it again, and
    // that later post is refused because the thread has ended.
    uint32_t Stop()
    {
        Platform::PostThreadMessage(m_thread->GetId(), Platform::kQuitMessage, 0, 0);
        m_thread->Join(Platform::kInfinite);
        return m_thread->GetExitCode().value_or(0xFFFFFFFF);
    }
    [[nodiscard]] WindowHandle Handle() const { return m_handle; }
    [[nodiscard]] uint32_t ThreadId() const { return m_thread->GetId(); }

private:
    Platform::Event m_ready{Platform::ResetMode::Manual};
    WindowHandle m_handle = WindowHandle::None;
    std::unique_ptr<Thread> m_thread;
};

TEST(MessageQueue, PostsMadeBeforeTheThreadRunsAreKeptAndQuitEndsTheLoop)
{
    std::vector<uint32_t> got;
    // Suspended, so every post below is queued before the thread takes any; posting to a thread
    // that has not yet run still succeeds.
    auto created = Thread::Create(
        [&] {
            Message message;
            while (Platform::GetMessage(message))
                got.push_back(message.Number);
            EXPECT_EQ(message.Number, Platform::kQuitMessage);
            return static_cast<uint32_t>(message.WParam);
        },
        Thread::StartMode::Suspended);
    ASSERT_TRUE(created.Ok());
    Thread& thread = *created.Value();
    EXPECT_TRUE(Platform::PostThreadMessage(thread.GetId(), 0x500, 1, 2));
    EXPECT_TRUE(Platform::PostThreadMessage(thread.GetId(), 0x501, 0, 0));
    EXPECT_TRUE(Platform::PostThreadMessage(thread.GetId(), Platform::kQuitMessage, 42, 0));
    EXPECT_TRUE(Platform::PostThreadMessage(thread.GetId(), 0x502, 0, 0)); // after quit: never taken
    (void)thread.Resume();
    thread.Join(Platform::kInfinite);
    // Only the two posts ahead of the quit were delivered.
    EXPECT_EQ(got, (std::vector<uint32_t>{0x500, 0x501}));
    EXPECT_EQ(thread.GetExitCode(), std::optional<uint32_t>(42u));

    // Its queue ended with it.
    EXPECT_FALSE(Platform::PostThreadMessage(thread.GetId(), 0x500, 0, 0));
    // An id that belongs to no thread is refused as well.
    EXPECT_FALSE(Platform::PostThreadMessage(0xFFFFFFF0u, 0x500, 0, 0));
}

TEST(MessageQueue, PostedWindowMessagesReachTheHandlerOnTheOwnerThread)
{
    RecordingWindow window;
    std::atomic<uint32_t> handledOn{0};
    // Records which thread handles the post; LParam -6 must come through signed.
    window.OnMessage = [&](const Message& message) {
        handledOn = Platform::GetCurrentThreadId();
        EXPECT_EQ(message.WParam, 5u);
        EXPECT_EQ(message.LParam, -6);
        return intptr_t{0};
    };
    WindowThread owner(window);
    EXPECT_EQ(Platform::GetWindowThreadId(owner.Handle()), owner.ThreadId());
    EXPECT_TRUE(Platform::PostMessage(owner.Handle(), 0x606, 5, -6));
    // Stop answers the quit's WParam, 0. After the join the handler has finished, so the reads
    // below need no further waiting.
    EXPECT_EQ(owner.Stop(), 0u);
    EXPECT_EQ(window.Numbers(), std::vector<uint32_t>{0x606});
    EXPECT_EQ(handledOn.load(), owner.ThreadId());

    // The window went with its thread.
    EXPECT_FALSE(Platform::PostMessage(owner.Handle(), 0x606, 0, 0));
    // 0 means the handle has no owner any longer.
    EXPECT_EQ(Platform::GetWindowThreadId(owner.Handle()), 0u);
}

TEST(MessageQueue, UnknownUnregisteredAndNoneHandlesRefusePostsAndAreNeverReused)
{
    RecordingWindow window;
    const WindowHandle first = Platform::RegisterWindow(window);
    EXPECT_NE(first, WindowHandle::None);
    // A second unregistration of the same handle fails.
    EXPECT_TRUE(Platform::UnregisterWindow(first));
    EXPECT_FALSE(Platform::UnregisterWindow(first));
    const WindowHandle second = Platform::RegisterWindow(window);
    // A new registration never gets back the handle of a removed window.
    EXPECT_NE(second, first);

    struct Case {
        WindowHandle Target;
        bool Accepted;
    };
    for (const Case& c : {Case{WindowHandle::None, false}, Case{first, false},
                          Case{static_cast<WindowHandle>(0xDEAD0000), false},
                          Case{second, true}}) {
        EXPECT_EQ(Platform::PostMessage(c.Target, 0x500, 0, 0), c.Accepted)
            << static_cast<uintptr_t>(c.Target);
        // The send to second, registered on this thread, is handled directly, so the log gets
        // 0x500 exactly once.
        EXPECT_EQ(Platform::SendMessage(c.Target, 0x500, 1, 1).Ok(), c.Accepted);
    }
    // The post to the live window was dropped when it went: nothing is dispatched.
    Message message;
    // The post made to second is still queued on this thread.
    ASSERT_TRUE(Platform::PeekMessage(message, Platform::PeekMode::Remove));
    EXPECT_TRUE(Platform::UnregisterWindow(second));
    // Dispatching to the unregistered target answers 0 without calling the handler.
    EXPECT_EQ(Platform::DispatchMessage(message), 0);
    EXPECT_EQ(window.Numbers(), std::vector<uint32_t>{0x500}); // from the direct send only
}

TEST(MessageQueue, SendAnswersWithTheHandlersResultAndCallsOwnWindowsDirectly)
{
    RecordingWindow remote;
    WindowThread owner(remote);
    // Answered by the owner thread with the default 40 + 2.
    auto answer = Platform::SendMessage(owner.Handle(), 0xB00, 40, 2);
    ASSERT_TRUE(answer.Ok());
    EXPECT_EQ(answer.Value(), 42);

    RecordingWindow local;
    const WindowHandle mine = Platform::RegisterWindow(local);
    // A window of the sending thread is called directly without pumping: 1 + 2.
    answer = Platform::SendMessage(mine, 0xB00, 1, 2);
    ASSERT_TRUE(answer.Ok());
    EXPECT_EQ(answer.Value(), 3);
    EXPECT_TRUE(Platform::UnregisterWindow(mine));
}

TEST(MessageQueue, AWaitingSenderServesSendsToItsOwnWindowsBeforeItsPosts)
{
    // Thread A sends to B; B's handler posts and then sends back to A, which
    // must handle the send while it waits, and the post only afterwards.
    RecordingWindow windowA;
    RecordingWindow windowB;
    WindowThread threadB(windowB);
    std::vector<uint32_t> orderOnA;
    auto threadA = Start([&] {
        const WindowHandle handleA = Platform::RegisterWindow(windowA);
        // Installed from thread A once handleA exists and before the send that triggers B's
        // handler.
        windowB.OnMessage = [&](const Message&) {
            EXPECT_TRUE(Platform::PostMessage(handleA, 0x100, 0, 0));
            auto reply = Platform::SendMessage(handleA, 0x200, 0, 0);
            // B answers A's reply plus one: 10 + 1 = 11.
            return reply.Ok() ? reply.Value() + 1 : intptr_t{-1};
        };
        windowA.OnMessage = [&](const Message& message) {
            orderOnA.push_back(message.Number);
            return intptr_t{10};
        };
        auto answer = Platform::SendMessage(threadB.Handle(), 0xB00, 0, 0);
        EXPECT_TRUE(answer.Ok());
        EXPECT_EQ(answer.Ok() ? answer.Value() : 0, 11);
        Message message;
        // The post 0x100 is taken only now, after the send has returned, so it comes second.
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
            Platform::DispatchMessage(message);
        return 0u;
    });
    threadA->Join(Platform::kInfinite);
    EXPECT_EQ(orderOnA, (std::vector<uint32_t>{0x200, 0x100}));
}

TEST(MessageQueue, ASendToAThreadThatEndsFailsInsteadOfHanging)
{
    RecordingWindow window;
    Platform::Event registered(Platform::ResetMode::Manual);
    Platform::Event finish(Platform::ResetMode::Manual);
    WindowHandle handle = WindowHandle::None;
    auto owner = Start([&] {
        handle = Platform::RegisterWindow(window);
        registered.Set();
        finish.Wait(Platform::kInfinite); // never pumps
        return 0u;
    });
    registered.Wait(Platform::kInfinite);
    std::atomic<int> error{-1};
    // The send may be queued before the owner ends or arrive after its window is gone; the
    // expectation is InvalidHandle either way, and the sender never blocks for good.
    std::thread sender([&] {
        error = static_cast<int>(Platform::SendMessage(handle, 0xB00, 0, 0).GetError());
    });
    finish.Set();
    sender.join();
    owner->Join(Platform::kInfinite);
    EXPECT_EQ(error.load(), static_cast<int>(Platform::Error::InvalidHandle));
    EXPECT_TRUE(window.Numbers().empty());
}

TEST(MessageQueue, BlockedCallsEndWhenCancelled)
{
    RecordingWindow window;
    Platform::Event registered(Platform::ResetMode::Manual);
    Platform::Event finish(Platform::ResetMode::Manual);
    WindowHandle handle = WindowHandle::None;
    auto owner = Start([&] {
        handle = Platform::RegisterWindow(window);
        registered.Set();
        finish.Wait(Platform::kInfinite);
        return 0u;
    });
    registered.Wait(Platform::kInfinite);

    Platform::CancelToken cancel;
    // Cancel may happen before or after the send starts waiting. Both must end with
    // OperationAborted.
    std::thread canceller([&] { cancel.Cancel(); });
    auto answer = Platform::SendMessage(handle, 0xB00, 0, 0, &cancel);
    EXPECT_EQ(answer.GetError(), Platform::Error::OperationAborted);
    Message message;
    // The token stays cancelled, so GetMessage and WaitMessage return at once instead of blocking.
    EXPECT_FALSE(Platform::GetMessage(message, &cancel));
    EXPECT_EQ(Platform::WaitMessage(Platform::kInfinite, &cancel), WaitResult::Cancelled);
    canceller.join();

    finish.Set();
    owner->Join(Platform::kInfinite);
    EXPECT_TRUE(window.Numbers().empty()); // the withdrawn send was never handled
}

TEST(MessageQueue, WaitMessageTimesOutOnTheManualClockAndSeesPosts)
{
    Platform::UseManualClock(0);
    std::atomic<bool> done{false};
    // The manual clock only moves when advanced; stepping 5 at a time lets the 50-unit wait reach
    // its timeout.
    std::thread advancer([&] {
        while (!done) {
            Platform::AdvanceClock(5);
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(Platform::WaitMessage(50), WaitResult::Timeout);
    done = true;
    advancer.join();

    Platform::PostQuitMessage(3);
    // PostQuitMessage queues a quit on this thread, so the wait sees it at once.
    EXPECT_EQ(Platform::WaitMessage(50), WaitResult::Signaled);
    Message message;
    // Keep leaves the quit queued; GetMessage then removes it and returns false, leaving the queue
    // empty.
    EXPECT_TRUE(Platform::PeekMessage(message, Platform::PeekMode::Keep));
    EXPECT_FALSE(Platform::GetMessage(message));
    EXPECT_EQ(message.WParam, 3u);
    EXPECT_FALSE(Platform::PeekMessage(message, Platform::PeekMode::Remove));
    Platform::UseRealClock();
}

TEST(MessageQueue, AFullQueueRefusesFurtherPosts)
{
    const uint32_t self = Platform::GetCurrentThreadId();
    Message message;
    (void)Platform::PeekMessage(message, Platform::PeekMode::Keep); // makes the queue
    size_t accepted = 0;
    // The bound allows one post past the limit, so accepted equals kMaxPostedMessages only if that
    // extra post is refused.
    while (accepted <= Platform::kMaxPostedMessages &&
           Platform::PostThreadMessage(self, 0x500, accepted, 0))
        ++accepted;
    EXPECT_EQ(accepted, Platform::kMaxPostedMessages);
    // A quit is still accepted in a full queue: kMaxPostedMessages plus one are taken, the quit
    // last.
    EXPECT_TRUE(Platform::PostThreadMessage(self, Platform::kQuitMessage, 0, 0));
    size_t taken = 0;
    while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
        ++taken;
    EXPECT_EQ(taken, Platform::kMaxPostedMessages + 1);
    EXPECT_EQ(message.Number, Platform::kQuitMessage);
    // Draining makes room again.
    EXPECT_TRUE(Platform::PostThreadMessage(self, 0x500, 0, 0));
    EXPECT_TRUE(Platform::PeekMessage(message, Platform::PeekMode::Remove));
}

TEST(MessageQueue, AHandlerThatThrowsStillAnswersItsSender)
{
    RecordingWindow window;
    window.OnMessage = [](const Message&) -> intptr_t { throw std::runtime_error("handler"); };
    std::atomic<bool> caught{false};
    Platform::Event ready(Platform::ResetMode::Manual);
    WindowHandle handle = WindowHandle::None;
    auto owner = Start([&] {
        handle = Platform::RegisterWindow(window);
        ready.Set();
        Message message;
        // The exception leaves DispatchMessage and ends the loop; the pending send is answered
        // with InvalidHandle rather than left blocked.
        try {
            while (Platform::GetMessage(message))
                Platform::DispatchMessage(message);
        } catch (const std::runtime_error&) {
            caught = true;
        }
        return 0u;
    });
    ready.Wait(Platform::kInfinite);
    EXPECT_EQ(Platform::SendMessage(handle, 0xB00, 0, 0).GetError(), Platform::Error::InvalidHandle);
    owner->Join(Platform::kInfinite);
    EXPECT_TRUE(caught.load());
}

TEST(MessageQueue, MessagesAreTakenInTheOrderPostedInputPaintTimer)
{
    Platform::UseManualClock(1000);
    RecordingWindow window;
    const WindowHandle handle = Platform::RegisterWindow(window);
    // Armed at 1000 with period 10, so it is due at 1010 after the advance.
    ASSERT_TRUE(Platform::SetTimer(handle, 7, 10));
    Platform::AdvanceClock(10);
    ASSERT_TRUE(Platform::SetWindowPaintPending(handle, true));
    ASSERT_TRUE(Platform::PostInputMessage(handle, 0x100, 1, 0));
    ASSERT_TRUE(Platform::PostMessage(handle, 0x500, 2, 0));
    ASSERT_TRUE(Platform::PostInputMessage(handle, 0x102, 3, 0));
    ASSERT_TRUE(Platform::PostMessage(handle, 0x501, 4, 0));

    std::vector<uint32_t> order;
    Message message;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Platform::GetMessage(message));
        order.push_back(message.Number);
    }
    // Ordinary posts come first, then input posts, each in posting order, then paint; the due
    // timer waits behind all of them.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x500, 0x501, 0x100, 0x102, Platform::kPaintMessage}));
    // The paint message comes back until the mark is cleared; then the timer.
    ASSERT_TRUE(Platform::PeekMessage(message, Platform::PeekMode::Remove));
    EXPECT_EQ(message.Number, Platform::kPaintMessage);
    ASSERT_TRUE(Platform::SetWindowPaintPending(handle, false));
    ASSERT_TRUE(Platform::GetMessage(message));
    EXPECT_EQ(message.Number, Platform::kTimerMessage);
    EXPECT_EQ(message.WParam, 7u);
    EXPECT_FALSE(Platform::PeekMessage(message, Platform::PeekMode::Remove));
    EXPECT_TRUE(Platform::UnregisterWindow(handle));
    // Timers cannot be set on an unregistered handle.
    EXPECT_FALSE(Platform::SetTimer(handle, 7, 10));
    Platform::UseRealClock();
}

TEST(MessageQueue, ATimerArmedByAnotherThreadFiresOnTheOwnerOncePerDueAndStopsWhenKilled)
{
    Platform::UseManualClock(0);
    std::atomic<int> ticks{0};
    std::atomic<uint32_t> firedOn{0};
    RecordingWindow window;
    window.OnMessage = [&](const Message& message) -> intptr_t {
        if (message.Number == Platform::kTimerMessage) {
            firedOn = Platform::GetCurrentThreadId();
            ++ticks;
        }
        return 0;
    };
    WindowThread owner(window);
    // Armed from the test thread; the ticks must arrive on the owner thread.
    ASSERT_TRUE(Platform::SetTimer(owner.Handle(), 1, 100)); // armed here, fires there
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    // At 99 the timer is not yet due; at 100 it fires once.
    Platform::AdvanceClock(99);
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    EXPECT_EQ(ticks.load(), 0);
    Platform::AdvanceClock(1);
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_EQ(firedOn.load(), owner.ThreadId());
    // Five periods overdue still make one pending timer message.
    Platform::AdvanceClock(500);
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    EXPECT_EQ(ticks.load(), 2);
    // Re-arming restarts the period; killing ends it.
    ASSERT_TRUE(Platform::SetTimer(owner.Handle(), 1, 50));
    Platform::AdvanceClock(50);
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_TRUE(Platform::KillTimer(owner.Handle(), 1));
    EXPECT_FALSE(Platform::KillTimer(owner.Handle(), 1));
    // After the kill, 1000 more units bring no tick.
    Platform::AdvanceClock(1000);
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    EXPECT_EQ(ticks.load(), 3);
    owner.Stop();
    Platform::UseRealClock();
}

TEST(MessageQueue, WaitForIdleWaitsForABusyOwnerAndForItsPaint)
{
    Platform::Event release(Platform::ResetMode::Manual);
    std::atomic<int> paints{0};
    WindowHandle handle = WindowHandle::None;
    RecordingWindow window;
    // 0x500 holds the owner in its handler until release. The paint handler clears the mark; the
    // paint test shows that a set mark keeps yielding paint messages.
    window.OnMessage = [&](const Message& message) -> intptr_t {
        if (message.Number == 0x500)
            release.Wait(Platform::kInfinite);
        if (message.Number == Platform::kPaintMessage) {
            ++paints;
            Platform::SetWindowPaintPending(handle, false);
        }
        return 0;
    };
    WindowThread owner(window);
    handle = owner.Handle();
    ASSERT_TRUE(Platform::PostMessage(handle, 0x500, 0, 0));
    ASSERT_TRUE(Platform::SetWindowPaintPending(handle, true));
    // Within 20 the owner is still stuck, so WaitForIdle reports false.
    EXPECT_FALSE(Platform::WaitForIdle(20)); // the owner is stuck in its handler
    release.Set();
    ASSERT_TRUE(Platform::WaitForIdle(10000));
    // Idle is reached only after the post and the single paint have been handled.
    EXPECT_EQ(paints.load(), 1);
}

TEST(MessageQueue, RegisteredMessagesShareOneNumberPerNameWhateverItsCase)
{
    const uint32_t wake = Platform::RegisterWindowMessage("Test WakeUp");
    // Registered numbers fall in their own range.
    EXPECT_GE(wake, Platform::kFirstRegisteredMessage);
    EXPECT_LE(wake, Platform::kLastRegisteredMessage);
    // Names match regardless of case and across threads.
    EXPECT_EQ(Platform::RegisterWindowMessage("TEST WAKEUP"), wake);
    std::atomic<uint32_t> elsewhere{0};
    std::thread other([&] { elsewhere = Platform::RegisterWindowMessage("test wakeup"); });
    other.join();
    EXPECT_EQ(elsewhere.load(), wake);
    EXPECT_NE(Platform::RegisterWindowMessage("Test Maximize"), wake);
    // An empty name gets 0.
    EXPECT_EQ(Platform::RegisterWindowMessage(""), 0u);
}

} // namespace
