#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {
namespace {

// A registered wake-up hook. AdvanceClock calls it outside HookLock (a hook
// may take its own locks), so unregistering waits until no call is running.
struct ClockHook {
    std::function<void()> Call;
    int Running = 0;      // calls in progress, guarded by HookLock
    bool Removed = false; // guarded by HookLock
};

// The hook whose call this thread is inside (0: none), so that a hook that
// unregisters itself does not wait for its own call.
thread_local uint64_t t_hookRunning = 0;

// The manual flag and the manual time are read without the lock (every
// statement of the script reads the clock); they are written under Lock, the
// time before the flag, so a reader that sees the flag set sees a time of the
// current manual run.
struct ClockState {
    std::mutex Lock;
    std::atomic<bool> Manual{false};       // written under Lock
    std::atomic<uint64_t> ManualNowMs{0};  // written under Lock
    int64_t ManualEpochBaseMs = 0;   // host epoch ms at the switch, guarded by Lock
    uint64_t ManualStartMs = 0;      // guarded by Lock
    std::atomic<int64_t> OffsetMs{0};
    std::mutex HookLock;
    uint64_t NextHookId = 1;                           // guarded by HookLock
    std::map<uint64_t, std::shared_ptr<ClockHook>> Hooks; // guarded by HookLock
    std::condition_variable HookIdle;                  // a hook call ended
    std::condition_variable SleepWake;                 // for Sleep in manual mode
};

ClockState& State()
{
    // Never destroyed: detached service threads (the timer service) wait on
    // the clock until the process ends, after static destructors have run.
    static ClockState* state = new ClockState();
    return *state;
}

uint64_t RealMonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t RealMonotonicCoarseMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t RealEpochMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t HostEpochMs()
{
    ClockState& s = State();
    std::lock_guard guard(s.Lock);
    if (s.Manual.load(std::memory_order_relaxed))
        return s.ManualEpochBaseMs
            + static_cast<int64_t>(s.ManualNowMs.load(std::memory_order_relaxed) - s.ManualStartMs);
    return RealEpochMs();
}

} // namespace

uint64_t ClockNowMs()
{
    ClockState& s = State();
    if (s.Manual.load(std::memory_order_acquire))
        return s.ManualNowMs.load(std::memory_order_acquire);
    return RealMonotonicMs();
}

uint32_t GetTickCount()
{
    return static_cast<uint32_t>(ClockNowMs());
}

uint32_t GetCoarseTickCount()
{
    // The coarse clock is the monotonic clock's time at its last tick, so it
    // never passes a tick count read after it. Reading it costs a fraction of
    // a full clock read on every clock source.
    ClockState& s = State();
    if (s.Manual.load(std::memory_order_acquire))
        return static_cast<uint32_t>(s.ManualNowMs.load(std::memory_order_acquire));
    return static_cast<uint32_t>(RealMonotonicCoarseMs());
}

int64_t GetLocalTimeOffsetMs()
{
    return State().OffsetMs.load();
}

void SetLocalTimeOffsetMs(int64_t offsetMs)
{
    State().OffsetMs.store(offsetMs);
}

int64_t TerminalEpochMs()
{
    return HostEpochMs() + State().OffsetMs.load();
}

LocalTime EpochMsToLocalTime(int64_t epochMs)
{
    int64_t seconds = epochMs / 1000;
    int64_t millis = epochMs % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    time_t t = static_cast<time_t>(seconds);
    tm broken{};
    localtime_r(&t, &broken);
    LocalTime out;
    out.Year = broken.tm_year + 1900;
    out.Month = broken.tm_mon + 1;
    out.Day = broken.tm_mday;
    out.Hour = broken.tm_hour;
    out.Minute = broken.tm_min;
    out.Second = broken.tm_sec;
    out.Milliseconds = static_cast<int>(millis);
    out.DayOfWeek = broken.tm_wday;
    return out;
}

bool LocalTimeToEpochMs(const LocalTime& time, int64_t& epochMs)
{
    if (time.Month < 1 || time.Month > 12 || time.Day < 1 || time.Day > 31 || time.Hour < 0 ||
        time.Hour > 23 || time.Minute < 0 || time.Minute > 59 || time.Second < 0 ||
        time.Second > 59 || time.Milliseconds < 0 || time.Milliseconds > 999)
        return false;
    tm broken{};
    broken.tm_year = time.Year - 1900;
    broken.tm_mon = time.Month - 1;
    broken.tm_mday = time.Day;
    broken.tm_hour = time.Hour;
    broken.tm_min = time.Minute;
    broken.tm_sec = time.Second;
    broken.tm_isdst = -1;
    time_t t = mktime(&broken);
    if (t == static_cast<time_t>(-1) && !(time.Year == 1969 || time.Year == 1970))
        return false;
    epochMs = static_cast<int64_t>(t) * 1000 + time.Milliseconds;
    return true;
}

LocalTime GetLocalTime()
{
    return EpochMsToLocalTime(TerminalEpochMs());
}

bool SetLocalTime(const LocalTime& time)
{
    int64_t wanted = 0;
    if (!LocalTimeToEpochMs(time, wanted))
        return false;
    State().OffsetMs.store(wanted - HostEpochMs());
    return true;
}

void UseManualClock(uint64_t startMs)
{
    ClockState& s = State();
    std::lock_guard guard(s.Lock);
    s.ManualEpochBaseMs = s.Manual.load(std::memory_order_relaxed) ? s.ManualEpochBaseMs : RealEpochMs();
    s.ManualStartMs = startMs;
    s.ManualNowMs.store(startMs, std::memory_order_release);
    s.Manual.store(true, std::memory_order_release);
}

void UseRealClock()
{
    ClockState& s = State();
    {
        std::lock_guard guard(s.Lock);
        s.Manual.store(false, std::memory_order_release);
    }
    s.SleepWake.notify_all();
}

bool IsManualClock()
{
    return State().Manual.load(std::memory_order_acquire);
}

void AdvanceClock(uint64_t ms)
{
    ClockState& s = State();
    {
        std::lock_guard guard(s.Lock);
        if (!s.Manual.load(std::memory_order_relaxed))
            return;
        s.ManualNowMs.fetch_add(ms, std::memory_order_release);
    }
    s.SleepWake.notify_all();
    std::vector<std::pair<uint64_t, std::shared_ptr<ClockHook>>> hooks;
    {
        std::lock_guard guard(s.HookLock);
        hooks.assign(s.Hooks.begin(), s.Hooks.end());
    }
    for (auto& [id, hook] : hooks) {
        {
            std::lock_guard guard(s.HookLock);
            if (hook->Removed)
                continue;
            ++hook->Running;
        }
        const uint64_t outer = std::exchange(t_hookRunning, id);
        hook->Call();
        t_hookRunning = outer;
        {
            std::lock_guard guard(s.HookLock);
            --hook->Running;
        }
        s.HookIdle.notify_all();
    }
}

void Sleep(uint32_t ms)
{
    ClockState& s = State();
    std::unique_lock lock(s.Lock);
    if (!s.Manual.load(std::memory_order_relaxed)) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    const uint64_t deadline = s.ManualNowMs.load(std::memory_order_relaxed) + ms;
    // Slices bound the wait should the clock switch back to real mode.
    while (s.Manual.load(std::memory_order_relaxed) && s.ManualNowMs.load(std::memory_order_relaxed) < deadline)
        s.SleepWake.wait_for(lock, std::chrono::milliseconds(50));
}

uint64_t RegisterClockHook(std::function<void()> hook)
{
    ClockState& s = State();
    std::lock_guard guard(s.HookLock);
    const uint64_t id = s.NextHookId++;
    auto entry = std::make_shared<ClockHook>();
    entry->Call = std::move(hook);
    s.Hooks.emplace(id, std::move(entry));
    return id;
}

void UnregisterClockHook(uint64_t id)
{
    ClockState& s = State();
    std::unique_lock lock(s.HookLock);
    auto found = s.Hooks.find(id);
    if (found == s.Hooks.end())
        return;
    std::shared_ptr<ClockHook> hook = std::move(found->second);
    s.Hooks.erase(found);
    hook->Removed = true;
    const int own = t_hookRunning == id ? 1 : 0;
    s.HookIdle.wait(lock, [&] { return hook->Running == own; });
}

} // namespace Platform
