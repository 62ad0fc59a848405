/*
 * Implements the base interface's idle timer. Connect makes the timer on demand and arms it,
 * OnActivity re-arms it, Disconnect and the destructor stop it, and the timer firing calls the
 * interface's Disconnect.
 */
#include "links/TInterface.h"

namespace VekAgent {

TInterface::TInterface(std::wstring_view name, uint32_t idleSeconds)
    : m_name(name)
    , m_idleSeconds(idleSeconds)
{
}

TInterface::~TInterface()
{
    StopIdleTimer();
}

void TInterface::StopIdleTimer()
{
    if (m_idleTimer)
        m_idleTimer->Stop();
}

bool TInterface::Connect()
{
    // Only the first Connect with a non-zero idle time makes the timer; later calls reuse it.
    if (m_idleSeconds != 0 && !m_idleTimer)
        m_idleTimer = std::make_unique<TIdleTimeout>(*this, m_idleSeconds);
    return OnActivity();
}

bool TInterface::Disconnect()
{
    StopIdleTimer();
    return true;
}

bool TInterface::OnActivity()
{
    if (m_idleTimer)
        m_idleTimer->Start();
    return true;
}

bool TInterface::GetLocalAddress(wchar_t*, size_t)
{
    return false;
}

bool TInterface::GetLastResult(uint32_t*)
{
    return false;
}

// For example, 300 idle seconds give a 300000 ms timer.
TInterface::TIdleTimeout::TIdleTimeout(TInterface& owner, uint32_t idleSeconds)
    : TTimer(idleSeconds * 1000u)
    , m_owner(owner)
{
}

void TInterface::TIdleTimeout::OnTimer()
{
    m_owner.Disconnect();
}

} // namespace VekAgent
