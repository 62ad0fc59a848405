/*
 * Base behaviour shared by every link device: the cut, case-blind texts that Open records and
 * IsSame compares, the atomic open, active and interrupted flags, and the process-wide activity
 * signal that writes raise. Subclasses override the byte moving and call these bases for their
 * bookkeeping. Interrupt's flag and manual event are what the base wait and ThrowSystemError
 * consult.
 */
#include "comms/TDevice.h"

#include "comms/ParamText.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <mutex>

namespace {

// Tick of the last activity, shared by all devices and threads; it is read and written alone, with
// relaxed order.
std::atomic<uint32_t> g_lastActivityTick { 0 };

std::wstring Cut(std::wstring_view text)
{
    // Example: a text of 70 characters keeps its first 63.
    return std::wstring(text.substr(0, TDevice::kTextLength));
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

} // namespace

void TDevice::Write(const uint8_t*, uint32_t)
{
    SignalSystemActivity();
}

uint32_t TDevice::Read(uint8_t*, uint32_t, uint32_t& count)
{
    count = 0;
    return 0;
}

bool TDevice::IsSame(std::wstring_view name, const std::wstring_view* option)
{
    // The name is cut before the comparison because m_name was stored cut, so an address longer
    // than 63 characters still matches the device opened on it.
    if (!m_open || !EqualNoCase(m_name, Cut(name)))
        return false;
    // A null option matches whatever option text the device holds.
    return option == nullptr || EqualNoCase(m_option, Cut(*option));
}

bool TDevice::Activate()
{
    return m_active.exchange(true);
}

bool TDevice::Deactivate()
{
    return m_active.exchange(false);
}

int32_t TDevice::Open(std::wstring_view address, const std::wstring_view* option)
{
    m_name = Cut(address);
    m_option = option != nullptr ? Cut(*option) : std::wstring();
    m_open = true;
    // The base always reports a fresh open; answering 0 for an unchanged link is left to a
    // subclass.
    return 1;
}

void TDevice::Close()
{
    m_open = false;
}

void TDevice::SetParam(uint32_t, std::string_view)
{
}

void TDevice::WaitForInput(Channel, uint32_t timeoutMs)
{
    (void)m_interruptedEvent.Wait(std::min<uint32_t>(timeoutMs, 10));
}

void TDevice::Interrupt()
{
    // The flag is set before the event, so a waiter woken by the event already sees IsInterrupted
    // true.
    m_interrupted.store(true);
    m_interruptedEvent.Set();
}

void TDevice::ApplyParams(std::string_view text)
{
    ForEachParam(text, [this](uint32_t index, std::string_view piece) { SetParam(index, piece); });
}

void TDevice::SetPeerAddress(std::wstring_view address)
{
    m_peerAddress = Cut(address);
}

void TDevice::SignalSystemActivity()
{
    // Made once for the life of the process; a failure skips the signal.
    static std::unique_ptr<Platform::NamedEvent> activity = [] {
        auto made = Platform::NamedEvent::Create(
            "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
        return made ? std::move(made.Value()) : nullptr;
    }();
    if (activity)
        activity->Set();
    // The tick is recorded even when the event could not be made.
    g_lastActivityTick.store(Platform::GetTickCount(), std::memory_order_relaxed);
}

uint32_t TDevice::GetLastActivityTick()
{
    return g_lastActivityTick.load(std::memory_order_relaxed);
}

void TDevice::ThrowSystemError(uint32_t systemError, int32_t line) const
{
    const uint32_t kind = IsInterrupted() ? TXCeptNetwork::kConnectionClosed : MapError(systemError);
    throw TXCeptNetwork(kind, systemError, L"TDevice", line);
}
