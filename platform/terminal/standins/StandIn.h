// Shared helpers of the stand-in vendor libraries.
#pragma once

#include "platform/MessageQueue.h"
#include "platform/terminal/SimulatorControl.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace StandIn {

// The simulator of the current terminal, or null when it cannot be opened
// (every stand-in then answers its failure value).
inline std::shared_ptr<Platform::SimulatorControl> Simulator()
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    return control.Ok() ? control.Value() : nullptr;
}

// Ends a thread that waits on the simulator's changes: stop is set under
// lock, the waiter woken and joined. Answers the control it waited on.
inline std::shared_ptr<Platform::SimulatorControl> StopWatcher(std::mutex& lock, bool& stop,
    const std::shared_ptr<Platform::SimulatorControl>& control, std::thread& watcher)
{
    std::shared_ptr<Platform::SimulatorControl> held;
    {
        std::lock_guard guard(lock);
        stop = true;
        held = control;
    }
    if (watcher.joinable()) {
        held->Wake();
        watcher.join();
    }
    return held;
}

// The loop of a thread that hands what the simulator gives to a pending
// read: under lock, take() answers the window to tell (0 when it took
// nothing); told() runs outside the lock before message is posted to that
// window. Between rounds the thread waits for the simulator's next change.
// Ends once stop is set under lock (StopWatcher).
template <typename Take, typename Told>
void WatchSimulator(std::mutex& lock, const bool& stop, Platform::SimulatorControl& control, uint32_t message,
    Take take, Told told)
{
    for (;;) {
        const uint32_t seen = control.GetChangeCount();
        uintptr_t window = 0;
        {
            std::lock_guard guard(lock);
            if (stop)
                return;
            window = take();
        }
        if (window != 0) {
            told();
            (void)Platform::PostMessage(static_cast<Platform::WindowHandle>(window), message, 0, 0);
            continue;
        }
        control.WaitForChange(seen);
    }
}

// The version text a library's GetDllVersion writes (buffer of 256 bytes).
inline char* CopyVersion(char* buffer, const char* version)
{
    if (buffer != nullptr)
        std::memcpy(buffer, version, std::strlen(version) + 1);
    return buffer;
}

// A library's initialisation of a simulated device: it starts only while the
// device is powered, and ends once.
class Initialisation {
public:
    // 1 started (also again), 0 when the device is off.
    int Start(bool powered)
    {
        if (!powered)
            return 0;
        std::lock_guard guard(m_lock);
        m_started = true;
        return 1;
    }
    // Whether it was started (and is now ended).
    bool End()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_started, false);
    }
    [[nodiscard]] bool IsStarted() const
    {
        std::lock_guard guard(m_lock);
        return m_started;
    }

private:
    mutable std::mutex m_lock;
    bool m_started = false; // guarded by m_lock
};

} // namespace StandIn
