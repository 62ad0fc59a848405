// Holds a TCriticalSection for its own lifetime.
#pragma once

#include "core/TCriticalSection.h"

class TLock {
public:
    explicit TLock(TCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~TLock() { m_section.Leave(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TCriticalSection& m_section;
};
