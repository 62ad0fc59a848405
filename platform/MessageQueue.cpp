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

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Platform {
namespace {

// ---------------------------------------------------------------------------
// The queue of one thread

// A message sent to another thread, waiting for its answer.
struct SentMessage {
    enum class Stage { Pending, Running, Done, Failed, Withdrawn };

    Message Content;
    std::atomic<Stage> State{Stage::Pending};
    intptr_t Answer = 0; // written before State becomes Done
    std::shared_ptr<WaitSignal> Sender;

    void Finish(Stage stage)
    {
        State = stage;
        Sender->Wake();
    }
};

struct ThreadQueue {
    uint32_t ThreadId = 0;
    std::mutex Lock;
    std::deque<Message> Posted;                     // guarded by Lock
    std::deque<std::shared_ptr<SentMessage>> Sent;  // guarded by Lock
    Waiter::SignalList Waiters;                     // guarded by Lock: the owner's waits
    bool Closed = false;                            // guarded by Lock

    bool Post(const Message& message)
    {
        std::lock_guard guard(Lock);
        // The quit message always gets through, so a flooded thread can still be stopped.
        if (Closed || (Posted.size() >= kMaxPostedMessages && message.Number != kQuitMessage))
            return false;
        Posted.push_back(message);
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
        return sent;
    }

    void Close()
    {
        std::deque<std::shared_ptr<SentMessage>> unanswered;
        {
            std::lock_guard guard(Lock);
            Closed = true;
            Posted.clear();
            unanswered.swap(Sent);
        }
        for (auto& sent : unanswered)
            sent->Finish(SentMessage::Stage::Failed);
    }
};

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

// Runs a wait of the owner thread on its queue; tryTake is checked after the
// sent messages have been handled.
template <typename TryTake>
WaitResult WaitOnQueue(ThreadQueue& queue, uint32_t timeoutMs, const CancelToken* cancel,
                       TryTake tryTake)
{
    Waiter waiter(timeoutMs, cancel);
    {
        std::lock_guard guard(queue.Lock);
        Waiter::Attach(queue.Waiters, waiter.GetSignal());
    }
    const WaitResult result = waiter.Run([&] {
        HandleAllSent(queue);
        return tryTake();
    });
    std::lock_guard guard(queue.Lock);
    Waiter::Detach(queue.Waiters, waiter.GetSignal());
    return result;
}

bool TakePosted(ThreadQueue& queue, Message& message, PeekMode mode)
{
    std::lock_guard guard(queue.Lock);
    if (queue.Posted.empty())
        return false;
    message = queue.Posted.front();
    if (mode == PeekMode::Remove)
        queue.Posted.pop_front();
    return true;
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
    registry.Windows.erase(found);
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
        waiter.Block();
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
    const WaitResult result = WaitOnQueue(queue, kInfinite, cancel,
                                          [&] { return TakePosted(queue, message, PeekMode::Remove); });
    if (result != WaitResult::Signaled)
        return false;
    return message.Number != kQuitMessage;
}

bool PeekMessage(Message& message, PeekMode mode)
{
    ThreadQueue& queue = CurrentQueue();
    HandleAllSent(queue);
    return TakePosted(queue, message, mode);
}

WaitResult WaitMessage(uint32_t timeoutMs, const CancelToken* cancel)
{
    ThreadQueue& queue = CurrentQueue();
    return WaitOnQueue(queue, timeoutMs, cancel, [&] {
        std::lock_guard guard(queue.Lock);
        return !queue.Posted.empty();
    });
}

intptr_t DispatchMessage(const Message& message)
{
    if (message.Target == WindowHandle::None)
        return 0;
    bool found = false;
    return CallHandler(message, found);
}

} // namespace Platform
