// Per-thread message queues, window handles, post and send.
//
// Divisions: the queue of one thread; the registry of queues and windows; the
// calling thread's queue; sent messages; the public calls.
//
// Locks: the registry lock is taken before a queue's lock, never after. No
// lock is held while a handler runs (handlers post, send and wait).
#include "platform/MessageQueue.h"

#include "platform/Thread.h"
#include "platform/ThreadQueues.h"
#include "platform/Waiter.h"

#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {
namespace {

// ---------------------------------------------------------------------------
// The queue of one thread

struct ThreadQueue;

// A message sent to another thread, waiting for its answer.
struct SentMessage {
    enum class Stage { Pending, Running, Done, Failed, Withdrawn };

    Message Content;
    std::atomic<Stage> State{Stage::Pending};
    intptr_t Answer = 0; // written before State becomes Done
    std::shared_ptr<WaitSignal> Sender;
    std::weak_ptr<ThreadQueue> SenderQueue; // marked busy before the sender wakes

    void Finish(Stage stage);
};

// One armed timer of a window.
struct TimerEntry {
    uint32_t PeriodMs = 1;
    uint64_t DueMs = 0; // on the one clock
};

struct ThreadQueue {
    uint32_t ThreadId = 0;
    std::mutex Lock;
    std::deque<Message> Posted;                     // guarded by Lock
    std::deque<Message> Input;                      // guarded by Lock
    std::deque<std::shared_ptr<SentMessage>> Sent;  // guarded by Lock
    // Windows marked as needing paint, in handle (creation) order.
    std::set<uintptr_t> PaintPending;               // guarded by Lock
    // Armed timers by {window, id}.
    std::map<std::pair<uintptr_t, uintptr_t>, TimerEntry> Timers; // guarded by Lock
    uint64_t TimerChanges = 0;                      // guarded by Lock: bumped on every set/kill
    Waiter::SignalList Waiters;                     // guarded by Lock: the owner's waits
    // The owner is blocked in a wait and found nothing to take (see WaitForIdle).
    bool Waiting = false;                           // guarded by Lock
    bool Closed = false;                            // guarded by Lock

    bool Post(const Message& message, std::deque<Message> ThreadQueue::*list = &ThreadQueue::Posted)
    {
        std::lock_guard guard(Lock);
        // The quit message always gets through, so a flooded thread can still be stopped.
        if (Closed || ((this->*list).size() >= kMaxPostedMessages && message.Number != kQuitMessage))
            return false;
        (this->*list).push_back(message);
        Waiter::WakeAll(Waiters);
        return true;
    }

    bool PostSent(const std::shared_ptr<SentMessage>& sent)
    {
        std::lock_guard guard(Lock);
        if (Closed)
            return false;
        Sent.push_back(sent);
        Waiter::WakeAll(Waiters);
        return true;
    }

    std::shared_ptr<SentMessage> TakeSent()
    {
        std::lock_guard guard(Lock);
        if (Sent.empty())
            return nullptr;
        auto sent = std::move(Sent.front());
        Sent.pop_front();
        Waiting = false;
        return sent;
    }

    // Wakes the owner's waits after a change it must look at.
    void Touch()
    {
        std::lock_guard guard(Lock);
        Waiting = false;
        Waiter::WakeAll(Waiters);
    }

    // The timer due longest at nowMs, or Timers.end(). Lock held.
    auto DueTimer(uint64_t nowMs)
    {
        auto due = Timers.end();
        for (auto it = Timers.begin(); it != Timers.end(); ++it) {
            if (it->second.DueMs <= nowMs && (due == Timers.end() || it->second.DueMs < due->second.DueMs))
                due = it;
        }
        return due;
    }

    // Milliseconds until the next timer is due (0 when one is; kInfinite when none). Lock held.
    uint32_t NextTimerInMs(uint64_t nowMs) const
    {
        uint64_t next = UINT64_MAX;
        for (const auto& item : Timers)
            next = std::min(next, item.second.DueMs);
        if (next == UINT64_MAX)
            return kInfinite;
        return next <= nowMs ? 0 : static_cast<uint32_t>(std::min<uint64_t>(next - nowMs, kInfinite - 1));
    }

    // Something to take besides sent messages. Lock held.
    bool HasWork(uint64_t nowMs)
    {
        return !Posted.empty() || !Input.empty() || !PaintPending.empty() || DueTimer(nowMs) != Timers.end();
    }

    void Close()
    {
        std::deque<std::shared_ptr<SentMessage>> unanswered;
        {
            std::lock_guard guard(Lock);
            Closed = true;
            Posted.clear();
            Input.clear();
            PaintPending.clear();
            Timers.clear();
            unanswered.swap(Sent);
        }
        for (auto& sent : unanswered)
            sent->Finish(SentMessage::Stage::Failed);
    }
};

void SentMessage::Finish(Stage stage)
{
    // The sender counts as busy from now on, so that WaitForIdle does not see
    // a quiet system in the moment before the sender wakes.
    if (auto queue = SenderQueue.lock()) {
        std::lock_guard guard(queue->Lock);
        queue->Waiting = false;
        State = stage;
    } else {
        State = stage;
    }
    Sender->Wake();
}

// ---------------------------------------------------------------------------
// The registry of queues and windows

struct WindowEntry {
    uint32_t OwnerThreadId = 0;
    MessageHandler* Handler = nullptr;
    std::shared_ptr<ThreadQueue> Queue;
};

struct Registry {
    std::mutex Lock;
    std::unordered_map<uint32_t, std::shared_ptr<ThreadQueue>> Queues; // guarded by Lock
    std::unordered_map<uintptr_t, WindowEntry> Windows;                // guarded by Lock
    uintptr_t NextWindow = 0x10000;                                    // guarded by Lock
    std::unordered_map<std::string, uint32_t> MessageNames;            // guarded by Lock: folded name
    uint32_t NextRegisteredMessage = kFirstRegisteredMessage;          // guarded by Lock
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry(); // lives past every thread's exit
    return *registry;
}

std::shared_ptr<ThreadQueue> FindQueue(uint32_t threadId)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    auto found = registry.Queues.find(threadId);
    return found == registry.Queues.end() ? nullptr : found->second;
}

bool FindWindow(WindowHandle window, WindowEntry& entry)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    auto found = registry.Windows.find(static_cast<uintptr_t>(window));
    if (found == registry.Windows.end())
        return false;
    entry = found->second;
    return true;
}

std::shared_ptr<ThreadQueue> MakeQueue(uint32_t threadId)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    auto& slot = registry.Queues[threadId];
    if (!slot) {
        slot = std::make_shared<ThreadQueue>();
        slot->ThreadId = threadId;
    }
    return slot;
}

// ---------------------------------------------------------------------------
// The calling thread's queue

// Ends the queue of a thread that was not made by Platform::Thread when it exits.
struct QueueBinding {
    std::shared_ptr<ThreadQueue> Queue;
    ~QueueBinding()
    {
        if (Queue)
            CloseThreadQueue(Queue->ThreadId);
    }
};

thread_local QueueBinding t_binding;

ThreadQueue& CurrentQueue()
{
    if (!t_binding.Queue)
        t_binding.Queue = MakeQueue(GetCurrentThreadId());
    return *t_binding.Queue;
}

// ---------------------------------------------------------------------------
// Sent messages

intptr_t CallHandler(const Message& message, bool& found)
{
    WindowEntry entry;
    found = FindWindow(message.Target, entry) && entry.OwnerThreadId == GetCurrentThreadId();
    return found ? entry.Handler->HandleMessage(message) : 0;
}

// Handles one message sent to the calling thread; false when none waits.
bool HandleOneSent(ThreadQueue& queue)
{
    std::shared_ptr<SentMessage> sent = queue.TakeSent();
    if (!sent)
        return false;
    auto pending = SentMessage::Stage::Pending;
    if (!sent->State.compare_exchange_strong(pending, SentMessage::Stage::Running))
        return true; // the sender has given up waiting
    // The sender hears of a handler that throws, too.
    struct Answer {
        SentMessage& Sent;
        bool Given = false;
        ~Answer()
        {
            if (!Given)
                Sent.Finish(SentMessage::Stage::Failed);
        }
    } answer{*sent};
    bool found = false;
    sent->Answer = CallHandler(sent->Content, found);
    answer.Given = true;
    sent->Finish(found ? SentMessage::Stage::Done : SentMessage::Stage::Failed);
    return true;
}

void HandleAllSent(ThreadQueue& queue)
{
    while (HandleOneSent(queue)) {
    }
}

// The idle watch: WaitForIdle sleeps on it, and every wait that finds
// nothing to take wakes it.
struct IdleWatch {
    std::mutex Lock;
    std::condition_variable Changed;
};

IdleWatch& TheIdleWatch()
{
    static IdleWatch* watch = new IdleWatch();
    return *watch;
}

// What a wait of the owner thread may take besides sent messages.
enum class Take { Message, AnyWork };

// Takes (or, with PeekMode::Keep, copies) the next message in the order
// posted, input, paint, timer. Lock held by the caller.
bool TakeNext(ThreadQueue& queue, Message& message, PeekMode mode)
{
    for (auto* list : {&queue.Posted, &queue.Input}) {
        if (!list->empty()) {
            message = list->front();
            if (mode == PeekMode::Remove)
                list->pop_front();
            return true;
        }
    }
    if (!queue.PaintPending.empty()) {
        // Stays marked until the window has painted.
        message = Message{static_cast<WindowHandle>(*queue.PaintPending.begin()), kPaintMessage, 0, 0};
        return true;
    }
    const uint64_t nowMs = ClockNowMs();
    auto due = queue.DueTimer(nowMs);
    if (due == queue.Timers.end())
        return false;
    message = Message{static_cast<WindowHandle>(due->first.first), kTimerMessage, due->first.second, 0};
    if (mode == PeekMode::Remove)
        due->second.DueMs = nowMs + due->second.PeriodMs;
    return true;
}

// Runs a wait of the owner thread on its queue, handling sent messages
// meanwhile. With Take::Message it takes the next message into message; with
// Take::AnyWork it only looks whether there is one. The wait wakes for the
// earliest timer as well as for the caller's time-out, and plans afresh when
// a timer is set or killed meanwhile.
WaitResult WaitOnQueue(ThreadQueue& queue, uint32_t timeoutMs, const CancelToken* cancel, Take take,
                       Message& message)
{
    const uint64_t startMs = ClockNowMs();
    for (;;) {
        uint32_t callerLeftMs = kInfinite;
        if (timeoutMs != kInfinite) {
            const uint64_t elapsedMs = ClockNowMs() - startMs;
            callerLeftMs = elapsedMs >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - elapsedMs);
        }
        uint32_t sliceMs = callerLeftMs;
        uint64_t timerChanges = 0;
        {
            std::lock_guard guard(queue.Lock);
            sliceMs = std::min(sliceMs, queue.NextTimerInMs(ClockNowMs()));
            timerChanges = queue.TimerChanges;
        }
        bool taken = false;
        Waiter waiter(sliceMs, cancel);
        {
            std::lock_guard guard(queue.Lock);
            Waiter::Attach(queue.Waiters, waiter.GetSignal());
        }
        const WaitResult result = waiter.Run([&] {
            HandleAllSent(queue);
            std::lock_guard guard(queue.Lock);
            taken = take == Take::Message ? TakeNext(queue, message, PeekMode::Remove)
                                          : queue.HasWork(ClockNowMs());
            if (taken || queue.TimerChanges != timerChanges) {
                queue.Waiting = false;
                return true;
            }
            queue.Waiting = true;
            TheIdleWatch().Changed.notify_all();
            return false;
        });
        {
            std::lock_guard guard(queue.Lock);
            Waiter::Detach(queue.Waiters, waiter.GetSignal());
            queue.Waiting = false;
        }
        if (result == WaitResult::Signaled && taken)
            return result;
        if (result == WaitResult::Cancelled)
            return result;
        if (result == WaitResult::Timeout && callerLeftMs == sliceMs)
            return result;
        // A timer fell due or the timers changed: look again.
    }
}

std::string FoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

} // namespace

// ---------------------------------------------------------------------------
// Hooks for Thread

void PrepareThreadQueue(uint32_t threadId)
{
    MakeQueue(threadId);
}

void CloseThreadQueue(uint32_t threadId)
{
    std::shared_ptr<ThreadQueue> queue;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.Lock);
        auto found = registry.Queues.find(threadId);
        if (found == registry.Queues.end())
            return;
        queue = std::move(found->second);
        registry.Queues.erase(found);
        std::erase_if(registry.Windows,
                      [&](const auto& item) { return item.second.OwnerThreadId == threadId; });
    }
    queue->Close();
}

// ---------------------------------------------------------------------------
// The public calls

WindowHandle RegisterWindow(MessageHandler& handler)
{
    ThreadQueue& queue = CurrentQueue();
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    const uintptr_t handle = registry.NextWindow++;
    registry.Windows[handle] = WindowEntry{queue.ThreadId, &handler, t_binding.Queue};
    return static_cast<WindowHandle>(handle);
}

bool UnregisterWindow(WindowHandle window)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    auto found = registry.Windows.find(static_cast<uintptr_t>(window));
    if (found == registry.Windows.end() || found->second.OwnerThreadId != GetCurrentThreadId())
        return false;
    ThreadQueue& queue = *found->second.Queue;
    registry.Windows.erase(found);
    // Registry lock before queue lock, as everywhere.
    std::lock_guard queueGuard(queue.Lock);
    const auto handle = static_cast<uintptr_t>(window);
    queue.PaintPending.erase(handle);
    std::erase_if(queue.Timers, [&](const auto& item) { return item.first.first == handle; });
    return true;
}

uint32_t GetWindowThreadId(WindowHandle window)
{
    WindowEntry entry;
    return FindWindow(window, entry) ? entry.OwnerThreadId : 0;
}

bool PostMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    WindowEntry entry;
    if (window == WindowHandle::None || !FindWindow(window, entry))
        return false;
    return entry.Queue->Post(Message{window, number, wParam, lParam});
}

bool PostThreadMessage(uint32_t threadId, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    std::shared_ptr<ThreadQueue> queue = FindQueue(threadId);
    return queue && queue->Post(Message{WindowHandle::None, number, wParam, lParam});
}

void PostQuitMessage(uint32_t exitCode)
{
    (void)CurrentQueue().Post(Message{WindowHandle::None, kQuitMessage, exitCode, 0});
}

Result<intptr_t> SendMessage(WindowHandle window, uint32_t number, uintptr_t wParam,
                             intptr_t lParam, const CancelToken* cancel)
{
    WindowEntry entry;
    if (window == WindowHandle::None || !FindWindow(window, entry))
        return Error::InvalidHandle;
    const Message content{window, number, wParam, lParam};
    ThreadQueue& own = CurrentQueue();
    if (entry.OwnerThreadId == own.ThreadId)
        return entry.Handler->HandleMessage(content);

    Waiter waiter(kInfinite, cancel);
    auto sent = std::make_shared<SentMessage>();
    sent->Content = content;
    sent->Sender = waiter.GetSignal();
    sent->SenderQueue = t_binding.Queue;
    if (!entry.Queue->PostSent(sent))
        return Error::InvalidHandle;
    {
        std::lock_guard guard(own.Lock);
        Waiter::Attach(own.Waiters, waiter.GetSignal());
    }
    bool withdrawn = false;
    for (;;) {
        waiter.Arm();
        HandleAllSent(own); // serve whoever sends to us meanwhile
        const auto stage = sent->State.load();
        if (stage == SentMessage::Stage::Done || stage == SentMessage::Stage::Failed)
            break;
        // A message already being handled cannot be withdrawn: its answer comes.
        auto pending = SentMessage::Stage::Pending;
        if (waiter.IsCancelled() &&
            sent->State.compare_exchange_strong(pending, SentMessage::Stage::Withdrawn)) {
            withdrawn = true;
            break;
        }
        {
            // The answer's stage is written under this lock (SentMessage::Finish).
            std::lock_guard guard(own.Lock);
            const auto now = sent->State.load();
            own.Waiting = own.Sent.empty() && now != SentMessage::Stage::Done &&
                          now != SentMessage::Stage::Failed;
        }
        TheIdleWatch().Changed.notify_all();
        waiter.Block();
        {
            std::lock_guard guard(own.Lock);
            own.Waiting = false;
        }
    }
    {
        std::lock_guard guard(own.Lock);
        Waiter::Detach(own.Waiters, waiter.GetSignal());
    }
    if (withdrawn)
        return Error::OperationAborted;
    if (sent->State.load() != SentMessage::Stage::Done)
        return Error::InvalidHandle;
    return sent->Answer;
}

bool GetMessage(Message& message, const CancelToken* cancel)
{
    ThreadQueue& queue = CurrentQueue();
    if (WaitOnQueue(queue, kInfinite, cancel, Take::Message, message) != WaitResult::Signaled)
        return false;
    return message.Number != kQuitMessage;
}

bool PeekMessage(Message& message, PeekMode mode)
{
    ThreadQueue& queue = CurrentQueue();
    HandleAllSent(queue);
    std::lock_guard guard(queue.Lock);
    return TakeNext(queue, message, mode);
}

WaitResult WaitMessage(uint32_t timeoutMs, const CancelToken* cancel)
{
    Message unused;
    return WaitOnQueue(CurrentQueue(), timeoutMs, cancel, Take::AnyWork, unused);
}

uint32_t RegisterWindowMessage(std::string_view name)
{
    if (name.empty())
        return 0;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    auto [slot, added] = registry.MessageNames.try_emplace(FoldName(name), 0);
    if (added) {
        if (registry.NextRegisteredMessage > kLastRegisteredMessage) {
            registry.MessageNames.erase(slot);
            return 0;
        }
        slot->second = registry.NextRegisteredMessage++;
    }
    return slot->second;
}

bool PostInputMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    WindowEntry entry;
    if (window == WindowHandle::None || !FindWindow(window, entry))
        return false;
    return entry.Queue->Post(Message{window, number, wParam, lParam}, &ThreadQueue::Input);
}

bool SetWindowPaintPending(WindowHandle window, bool pending)
{
    WindowEntry entry;
    if (window == WindowHandle::None || !FindWindow(window, entry))
        return false;
    ThreadQueue& queue = *entry.Queue;
    std::lock_guard guard(queue.Lock);
    if (pending) {
        if (queue.PaintPending.insert(static_cast<uintptr_t>(window)).second) {
            queue.Waiting = false;
            Waiter::WakeAll(queue.Waiters);
        }
    } else {
        queue.PaintPending.erase(static_cast<uintptr_t>(window));
    }
    return true;
}

bool SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs)
{
    WindowEntry entry;
    if (window == WindowHandle::None || !FindWindow(window, entry))
        return false;
    ThreadQueue& queue = *entry.Queue;
    std::lock_guard guard(queue.Lock);
    TimerEntry& timer = queue.Timers[{static_cast<uintptr_t>(window), id}];
    timer.PeriodMs = std::max<uint32_t>(periodMs, 1);
    timer.DueMs = ClockNowMs() + timer.PeriodMs;
    ++queue.TimerChanges;
    queue.Waiting = false;
    Waiter::WakeAll(queue.Waiters);
    return true;
}

bool KillTimer(WindowHandle window, uintptr_t id)
{
    WindowEntry entry;
    if (window == WindowHandle::None || !FindWindow(window, entry))
        return false;
    ThreadQueue& queue = *entry.Queue;
    std::lock_guard guard(queue.Lock);
    if (queue.Timers.erase({static_cast<uintptr_t>(window), id}) == 0)
        return false;
    ++queue.TimerChanges;
    Waiter::WakeAll(queue.Waiters);
    return true;
}

namespace {

// True when every other thread that owns a window is blocked with nothing to
// take, and no other thread has anything queued. A thread without windows
// that never waits on its queue (a worker that only posts) does not hold the
// system busy.
bool OthersIdle(const ThreadQueue* own)
{
    std::vector<std::pair<std::shared_ptr<ThreadQueue>, bool>> queues; // {queue, owns windows}
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.Lock);
        for (const auto& item : registry.Queues) {
            if (item.second.get() != own)
                queues.emplace_back(item.second, false);
        }
        for (const auto& item : registry.Windows) {
            for (auto& queue : queues) {
                if (queue.first == item.second.Queue)
                    queue.second = true;
            }
        }
    }
    const uint64_t nowMs = ClockNowMs();
    for (const auto& [queue, ownsWindows] : queues) {
        std::lock_guard guard(queue->Lock);
        if (queue->Closed)
            continue;
        if (!queue->Sent.empty() || queue->HasWork(nowMs) || (ownsWindows && !queue->Waiting))
            return false;
    }
    return true;
}

} // namespace

bool WaitForIdle(uint32_t timeoutMs)
{
    ThreadQueue& own = CurrentQueue();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    IdleWatch& watch = TheIdleWatch();
    bool quit = false;
    Message quitMessage;
    for (;;) {
        Message message;
        while (PeekMessage(message, PeekMode::Remove)) {
            if (message.Number == kQuitMessage) {
                quit = true; // kept for the caller's own loop
                quitMessage = message;
                continue;
            }
            DispatchMessage(message);
        }
        if (OthersIdle(&own))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (quit)
                (void)own.Post(quitMessage);
            return false;
        }
        // The slice bounds a missed notification; waits that go idle wake us sooner.
        std::unique_lock guard(watch.Lock);
        watch.Changed.wait_for(guard, std::chrono::milliseconds(2));
    }
    if (quit)
        (void)own.Post(quitMessage);
    return true;
}

intptr_t DispatchMessage(const Message& message)
{
    if (message.Target == WindowHandle::None)
        return 0;
    bool found = false;
    return CallHandler(message, found);
}

} // namespace Platform
