#include "shell/CHotKeys.h"

#include "shell/IVekHotKeyHost.h"
#include "shell/KeyCodes.h"
#include "shell/ParseKeyName.h"

#include "platform/Timer.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

CHotKeys::CHotKeys(uint32_t timerId, CommandMode mode, IVekHotKeyHost& host)
    : m_timerId(timerId), m_mode(mode), m_host(host)
{
}

CHotKeys::~CHotKeys()
{
    Platform::CriticalSectionGuard guard(m_lock);
    KillTimer();
    RemoveAll();
}

void CHotKeys::RemoveAll()
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_scanKeyListed = false;
    m_intervalMs = 0;
    m_timeoutCommand.clear();
    m_keys.clear();
}

bool CHotKeys::AddKey(std::wstring_view keyName, std::string command)
{
    const uint32_t code = ParseKeyName(keyName);
    if (code == 0)
        return false;
    Platform::CriticalSectionGuard guard(m_lock);
    if (code == kKeyScan)
        m_scanKeyListed = true;
    m_keys.push_back(Entry{code, std::move(command)});
    return true;
}

void CHotKeys::SetTimeoutCommand(uint32_t intervalMs, std::string command)
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_intervalMs = intervalMs;
    m_timeoutCommand = std::move(command);
}

void CHotKeys::ArmTimeout(bool enable)
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_timeoutEnabled = enable;
    KillTimer();
    if (m_intervalMs != 0 && enable) {
        const uint64_t generation = m_timerGeneration.load();
        auto started = Platform::Timer::Start(m_intervalMs, Platform::Timer::Kind::OneShot,
            [this, generation] { OnTimerExpired(generation); });
        // Without a timer the wait simply has no time-out, as on a terminal
        // whose timers ran out.
        if (started)
            m_timer = std::move(started.Value());
    }
    if (m_scanKeyListed)
        m_host.SubmitScannerRead();
    m_armed = true;
}

void CHotKeys::Disarm()
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_armed = false;
    KillTimer();
    if (m_scanKeyListed)
        m_host.CancelScannerRead();
}

bool CHotKeys::Match(uint32_t code, const std::function<void()>& beforeCommand)
{
    Platform::CriticalSectionGuard guard(m_lock);
    if (!m_armed)
        return false;
    ArmTimeout(m_timeoutEnabled); // every key restarts the time-out
    const auto hit = std::find_if(m_keys.rbegin(), m_keys.rend(), [&](const Entry& e) { return e.Code == code; });
    if (hit == m_keys.rend())
        return false;
    if (!m_host.IsForeignDialogAbove())
        m_host.BringToFront();
    const std::string command = hit->Command;
    Disarm();
    if (beforeCommand)
        beforeCommand();
    RunCommand(command);
    return true;
}

bool CHotKeys::OnTimeout()
{
    return RunTimeout(std::nullopt);
}

bool CHotKeys::RunTimeout(std::optional<uint64_t> generation)
{
    std::string command;
    {
        Platform::CriticalSectionGuard guard(m_lock);
        if (!m_armed || (generation && m_timerGeneration.load() != *generation))
            return false;
        m_armed = false;
        KillTimer();
        if (m_scanKeyListed)
            m_host.CancelScannerRead();
        command = m_timeoutCommand;
    }
    // The waiting field of the input table ends first: it marks variable 97
    // itself, and the time-out's mark must be the one the script reads. The
    // variables are set before the statement is posted: the script may read
    // them right after the skip.
    if (m_mode == CommandMode::Input)
        m_host.EndWaitingInput();
    m_host.SetScriptVariable(97, "TO");
    m_host.SetScriptVariable(98, "?");
    RunCommand(command);
    return true;
}

bool CHotKeys::IsArmed() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_armed;
}

uint32_t CHotKeys::GetIntervalMs() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_intervalMs;
}

std::string CHotKeys::GetTimeoutCommand() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_timeoutCommand;
}

size_t CHotKeys::GetCount() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_keys.size();
}

bool CHotKeys::IsScanKeyListed() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_scanKeyListed;
}

void CHotKeys::KillTimer()
{
    ++m_timerGeneration; // first, so that a callback waiting for the lock gives up
    if (m_timer) {
        // Cancel waits for a running callback; that callback never blocks on
        // our lock once the generation has moved (OnTimerExpired).
        m_timer->Cancel();
        m_timer.reset();
    }
}

void CHotKeys::RunCommand(const std::string& command)
{
    m_host.PostHotKeyCommand(command, m_mode == CommandMode::Input);
}

bool CHotKeys::OnTimerDelivered(uint64_t generation)
{
    return RunTimeout(generation);
}

void CHotKeys::OnTimerExpired(uint64_t generation)
{
    // A host with a user-interface thread runs the time-out there (no lock
    // is needed to hand it over: a stale generation is refused there).
    if (m_timerGeneration.load() == generation && m_host.DeliverTimeout(*this, generation))
        return;
    // Whoever kills this timer may hold the lock while it waits for this
    // callback to end, so the lock is only tried while the timer is current.
    while (!m_lock.TryEnter()) {
        if (m_timerGeneration.load() != generation)
            return;
        std::this_thread::yield();
    }
    std::unique_lock<Platform::CriticalSection> held(m_lock, std::adopt_lock);
    // Still under the lock, so that a key restarting the time-out right now
    // cannot be overtaken by this expiry.
    if (m_timerGeneration.load() != generation)
        return;
    try {
        (void)OnTimeout();
    } catch (...) {
        // The timer thread serves every timer: a failing host must not end it.
    }
}
