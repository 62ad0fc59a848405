// Base of every long-lived activity of the agent: a derived class supplies
// Run, the thread body.
//
// States: not running -> (Start) running -> (Run returns) not running; a
// thread object may be started again after its thread ended. Start on a
// running object starts nothing.
//
// Stopping: the owner first makes Run leave by the class's own means (closes
// the queue it waits on, cancels its socket), then calls Stop with a grace
// time. A thread cannot be ended by force safely, so Stop answers false when
// Run has not returned within the time and the thread keeps running; the
// destructor then waits for it without limit rather than free an object a
// thread still runs in. A derived class whose Run may outlive its own members
// makes Run leave and stops in its own destructor.
//
// Start and Stop are for the owner's thread; IsRunning for any thread.
#pragma once

#include "core/TEvent.h"

#include <cstdint>
#include <mutex>
#include <thread>

namespace VekAgent {

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // True when a thread runs (already, or newly created).
    bool Start();
    // Waits up to ms on the one clock for Run to return (0 only polls);
    // true when no thread runs afterwards.
    bool Stop(uint32_t ms);
    [[nodiscard]] bool IsRunning() const;

protected:
    virtual void Run() = 0;

private:
    void JoinEnded();

    mutable std::mutex m_lock;
    std::thread m_thread; // guarded by m_lock; joinable until joined after Run
    bool m_running = false; // guarded by m_lock
    TEvent m_ended;        // set once Run has returned
};

} // namespace VekAgent
