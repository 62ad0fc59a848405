// What a watched object holds to wake one blocking wait (internal to
// libvekplat; see Waiter.h). Shared, because the objects that hold it (events,
// queues, cancel tokens, the clock's hook) each detach it on their own.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace Platform {

struct WaitSignal {
    std::mutex Lock; // a leaf lock: nothing else is taken while it is held
    std::condition_variable Changed;
    bool Woken = false; // guarded by Lock
    // For waits that block on something other than Changed (a futex shared
    // between processes): called after every wake. Set before the signal is
    // handed out, never changed afterwards.
    std::function<void()> OnWake;

    void Wake()
    {
        {
            std::lock_guard guard(Lock);
            Woken = true;
        }
        Changed.notify_all();
        if (OnWake)
            OnWake();
    }
};

} // namespace Platform
