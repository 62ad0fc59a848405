// A hot-key table: the keys a waiting script reacts to, each with the
// statement to run (a skip to the script's target), and one time-out with
// its own statement.
//
// The application object holds two: the keyboard-wait table (timer id 3,
// keyboard-wait mode), filled by the key-wait instruction and the
// communication waits, and the parametrised-input table (timer id 4, input
// mode) of the blocking input screen objects. The owner destroys it after
// every thread that delivers keys has stopped.
//
// States: idle (filled or empty) -> ArmTimeout -> armed -> one of
//   Match of a listed key: disarmed, the key's statement runs;
//   the time-out: disarmed, the time-out statement runs, 97 "TO", 98 "?";
//   Disarm from outside (the wait ended another way).
// While armed, Match restarts the time-out on every key, listed or not.
//
// Threads: used from the user-interface, interpreter, communication and
// timer threads; the lock guards every field and is re-entrant (Match holds
// it while it re-arms). The time-out runs on a Platform::Timer of the one
// clock and reaches the script through the host, as the main window's timer
// would.
//
// Not for translating keys (key maps) or running key actions (the host's
// DoHotKeys).
#pragma once

#include "platform/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IVekHotKeyHost;

namespace Platform {
class Timer;
}

class CHotKeys {
public:
    enum class CommandMode : uint8_t { KeyboardWait = 0, Input = 1 };
    static constexpr uint32_t kTimerInputKeyboard = 3; // cstTimerInputKeyboard
    static constexpr uint32_t kTimerParametrizedInput = 4; // cstTimerParametrizedInput

    CHotKeys(uint32_t timerId, CommandMode mode, IVekHotKeyHost& host);
    virtual ~CHotKeys();
    CHotKeys(const CHotKeys&) = delete;
    CHotKeys& operator=(const CHotKeys&) = delete;

    // Empties the list, the time-out (interval 0, no statement) and the
    // scan-key flag. Leaves the armed state alone.
    void RemoveAll();
    // Adds {ParseKeyName(keyName), command} at the head of the list, so a
    // later definition of the same key wins. False, adding nothing, for a
    // name that gives no key code.
    bool AddKey(std::wstring_view keyName, std::string command);
    // The time-out: intervalMs (0: none) and its statement.
    void SetTimeoutCommand(uint32_t intervalMs, std::string command);

    // Arms the table and (re)starts its time-out when it has an interval and
    // enable is set; starts the scanner read when the scan key is listed.
    void ArmTimeout(bool enable = true);
    // Leaves the armed state: no time-out, no scanner read.
    void Disarm();
    // Offers code to an armed table (restarting its time-out): on the first
    // entry of code, brings the runtime to the front (unless the phone
    // program's dialog is above), disarms, calls beforeCommand and runs the
    // entry's statement. False when not armed or code is not listed.
    bool Match(uint32_t code, const std::function<void()>& beforeCommand = {});
    // The time-out: when armed, disarms, sets 97 "TO" and 98 "?" and runs
    // the time-out statement. False when not armed.
    bool OnTimeout();
    // The time-out that the host took over from the timer thread (see
    // IVekHotKeyHost::DeliverTimeout): runs it unless the table was disarmed
    // or armed again since the timer of generation expired.
    bool OnTimerDelivered(uint64_t generation);

    [[nodiscard]] bool IsArmed() const;
    [[nodiscard]] uint32_t GetIntervalMs() const;
    [[nodiscard]] std::string GetTimeoutCommand() const;
    [[nodiscard]] size_t GetCount() const;
    [[nodiscard]] bool IsScanKeyListed() const;
    [[nodiscard]] uint32_t GetTimerId() const { return m_timerId; }
    [[nodiscard]] CommandMode GetCommandMode() const { return m_mode; }
    [[nodiscard]] IVekHotKeyHost& GetHost() const { return m_host; }
    [[nodiscard]] Platform::CriticalSection& GetLock() const { return m_lock; }

private:
    struct Entry {
        uint32_t Code;
        std::string Command;
    };

    // Under the lock.
    void KillTimer();
    void RunCommand(const std::string& command);
    void OnTimerExpired(uint64_t generation);
    // OnTimeout, for the timer of generation only when one is given.
    bool RunTimeout(std::optional<uint64_t> generation);

    std::vector<Entry> m_keys; // newest last; searched from the back
    std::string m_timeoutCommand;
    uint32_t m_intervalMs = 0; // 0: no time-out
    bool m_timeoutEnabled = true;
    bool m_armed = false;
    const uint32_t m_timerId;
    const CommandMode m_mode;
    bool m_scanKeyListed = false; // "_S" is listed: armed means a scanner read runs
    IVekHotKeyHost& m_host;
    mutable Platform::CriticalSection m_lock;
    std::unique_ptr<Platform::Timer> m_timer; // the running time-out, or none
    // Bumped whenever the time-out is killed or re-armed, so a timer that
    // fires meanwhile knows it is stale.
    std::atomic<uint64_t> m_timerGeneration{0};
};
