// The agent's lock: re-entrant for its owner thread, so code that holds a
// container's lock may call another locked operation of the same container.
//
// Set up in the constructor (a lazy set-up on first use could race between
// two first users). Any thread; owned by the object that embeds it. Lock it
// through TLock, never by hand across a return path.
#pragma once

#include <mutex>

class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};
