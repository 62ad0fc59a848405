// The engine's worker thread: created suspended, with its own wake event and
// a locked list of posted (code, parameter) messages.
//
// The interpreter and the communication thread derive from it and supply Run.
// The thread does not run until Resume, so the derived object is complete
// before Run starts. Other threads post with PostMessage / PostQuit; Run (the
// consumer) takes messages with GetMessage or TakeMessage, newest first.
//
// States: constructed (suspended) -> Resume (running) -> Run returns after a
// quit message or its own stop condition -> destroyed by its owner. The
// destructor neither stops nor waits for the thread: the owner makes Run
// return first (and may wait for it through GetThreadHandle().Join).
#pragma once

#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

class TThread {
public:
    enum class QueueMode { Without, With };

    // The message code that asks Run to end.
    static constexpr uint32_t kQuitCode = 1;

    // Creates the thread suspended; with a queue also its auto-reset event.
    // Throws TException when the thread cannot be created.
    explicit TThread(QueueMode queue);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // The suspend count before the call; throws TException when refused.
    uint32_t Resume();

    // Queues a message at the head of the list, clears the event word and sets
    // the event. Does nothing for a thread without a queue. Any thread.
    void PostMessage(uint32_t code, uint32_t parameter);
    void PostQuit() { PostMessage(kQuitCode, 0); }

    [[nodiscard]] uint32_t GetThreadId() const { return m_thread->GetId(); }
    [[nodiscard]] Platform::Thread& GetThreadHandle() { return *m_thread; }
    [[nodiscard]] bool HasQueue() const { return m_queueEvent != nullptr; }
    // Messages waiting in the list.
    [[nodiscard]] size_t GetMessageCount() const;

    // The event record: the queue's auto-reset event (null without a queue)
    // and its word, which every post clears and which callers may use to say
    // why they set the event.
    [[nodiscard]] Platform::Event* GetQueueEvent() { return m_queueEvent.get(); }
    [[nodiscard]] uint32_t GetEventWord() const { return m_eventWord; }
    void SetEventWord(uint32_t word) { m_eventWord = word; }

protected:
    // The thread body; its result is the thread's exit code.
    virtual uint32_t Run() = 0;

    // Takes the newest message; false when the list is empty.
    bool TakeMessage(uint32_t& code, uint32_t& parameter);
    // Takes the newest message, waiting on the event (without time-out) while
    // the list is empty; false only when cancelled or without a queue. Since
    // it looks at the list before it waits, messages of a burst that woke the
    // event once are all taken.
    bool GetMessage(uint32_t& code, uint32_t& parameter,
                    const Platform::CancelToken* cancel = nullptr);

private:
    struct QueuedMessage {
        uint32_t Code;
        uint32_t Parameter;
    };

    mutable Platform::CriticalSection m_lock; // guards m_messages
    std::unique_ptr<Platform::Event> m_queueEvent;
    std::atomic<uint32_t> m_eventWord{0};
    std::deque<QueuedMessage> m_messages; // front = newest
    std::unique_ptr<Platform::Thread> m_thread;
};
