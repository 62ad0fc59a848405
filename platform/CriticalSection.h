// A re-entrant lock, like the terminal's critical sections: the owning thread
// may enter again and must leave as often as it entered.
//
// Any thread may use it; the owner destroys it when no thread holds it. Lock
// through CriticalSectionGuard where a scope fits. Not for use between
// processes (see NamedMutex in platform/NamedObjects.h).
#pragma once

#include <mutex>

namespace Platform {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    [[nodiscard]] bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // The standard names, so std::unique_lock and std::scoped_lock work too.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for one scope.
class [[nodiscard]] CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CriticalSectionGuard() { m_section.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace Platform
