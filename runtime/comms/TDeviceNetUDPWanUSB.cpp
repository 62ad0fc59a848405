/*
 * Runs a single-socket UDP device whose address follows a network adapter. Detect looks for the
 * first adapter whose name contains "RNDIS" and derives a broadcast address from its last usable
 * address and mask; a watcher thread repeats this every interval and opens or closes the device
 * when the result changes. Open ignores the text it is given and uses the detected address. The
 * watcher and the caller's thread share m_state and m_address, so every entry takes m_lock, a
 * recursive mutex because Watch holds it while calling Open and Close, which take it again.
 */
#include "comms/TDeviceNetUDPWanUSB.h"

#include "foundation/TException.h"
#include "platform/NetStack.h"
#include "platform/Text.h"

#include <string>

TDeviceNetUDPWanUSB::TDeviceNetUDPWanUSB(uint32_t subNetId)
    : TDeviceNetUDPWan(subNetId, PortUse::SharedBroadcast)
{
    // The first detection runs before the watcher starts, so the state is set before another
    // thread can read it.
    const Detection found = Detect();
    m_state = found.State;
    m_address = found.Address;
    auto thread = Platform::Thread::Create(
        [this]() -> uint32_t {
            Watch();
            return 0;
        },
        Platform::Thread::StartMode::Running);
    // Without a watcher the device still works on what the first look found.
    if (thread)
        m_watcher = std::move(thread.Value());
}

TDeviceNetUDPWanUSB::~TDeviceNetUDPWanUSB()
{
    // The stop event ends Watch's wait loop; joining before taking the lock means the watcher
    // cannot reopen the device after this final close.
    m_stop.Set();
    if (m_watcher)
        (void)m_watcher->Join(Platform::kInfinite);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (IsOpen())
        TDeviceNetUDPWan::Close();
}

TDeviceNetUDPWanUSB::Detection TDeviceNetUDPWanUSB::Detect()
{
    Detection found;
    auto adapters = Platform::GetNetStack().GetAdapters();
    if (!adapters.Ok())
        return found;
    for (const Platform::NetAdapter& adapter : adapters.Value()) {
        if (adapter.Name.find("RNDIS") == std::string::npos)
            continue;
        bool addressed = false;
        for (size_t i = 0; i < adapter.Addresses.size(); ++i) {
            uint32_t address = 0;
            // Addresses that do not parse, and the zero address, are skipped.
            if (!Platform::ParseDottedAddress(adapter.Addresses[i], address) || address == 0)
                continue;
            uint32_t mask = 0;
            if (i >= adapter.Masks.size() || !Platform::ParseDottedAddress(adapter.Masks[i], mask))
                mask = 0xFFFFFFFFu; // no mask known: the address alone
            // The last address of the adapter wins.
            found.Address = Platform::Utf8ToWide(Platform::FormatDottedAddress(address | ~mask));
            found.State = kAdapterPresent;
            addressed = true;
        }
        if (addressed)
            break; // the first such adapter
    }
    return found;
}

void TDeviceNetUDPWanUSB::Watch()
{
    // Each round waits kWatchIntervalMs on the stop event; any result other than a timeout, such
    // as the stop set by the destructor, ends the loop.
    while (m_stop.Wait(kWatchIntervalMs) == Platform::WaitResult::Timeout) {
        const Detection found = Detect();
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            // Read under the lock: the state changes only here.
            if (found.State == m_state && found.Address == m_address)
                continue;
        }
        // A receive waiting on the old socket returns now, and gives the
        // lock up, instead of holding it until its time is over.
        CancelWaits();
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_state = found.State;
        m_address = found.Address;
        // Open takes m_lock again on this thread, which the recursive mutex allows, and uses
        // m_address in place of the empty text; the thread has no caller to take an exception, so
        // a failure leaves the device closed.
        try {
            if (m_state == kAdapterPresent)
                (void)Open(L"", nullptr);
            else
                Close();
        } catch (const TException&) {
            // An open that fails now is tried again by the next exchange.
            TDeviceNetUDPWan::Close();
        }
    }
}

TDeviceNetUDPWanUSB::AdapterState TDeviceNetUDPWanUSB::GetAdapterState() const
{
    // Read under the lock because the watcher thread writes both fields.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_state;
}

std::wstring TDeviceNetUDPWanUSB::GetAdapterAddress() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_address;
}

int32_t TDeviceNetUDPWanUSB::Open(std::wstring_view, const std::wstring_view* option)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // While no adapter is present, Open reports 0 and opens nothing.
    if (m_state != kAdapterPresent)
        return 0;
    const std::wstring address = m_address;
    return TDeviceNetUDPWan::Open(address, option);
}

void TDeviceNetUDPWanUSB::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TDeviceNetUDPWan::Close();
}

void TDeviceNetUDPWanUSB::Write(const uint8_t* data, uint32_t length)
{
    // Each entry holds m_lock for the whole call, so a reopen by the watcher never runs in the
    // middle of a write, read or purge.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TDeviceNetUDPWan::Write(data, length);
}

uint32_t TDeviceNetUDPWanUSB::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return TDeviceNetUDPWan::Read(buffer, capacity, count);
}

uint32_t TDeviceNetUDPWanUSB::ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return TDeviceNetUDPWan::ReceiveFromPeer(buffer, capacity, count);
}

uint32_t TDeviceNetUDPWanUSB::ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return TDeviceNetUDPWan::ReceiveFromHost(buffer, capacity, count);
}

void TDeviceNetUDPWanUSB::PurgeFromHost()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TDeviceNetUDPWan::PurgeFromHost();
}

void TDeviceNetUDPWanUSB::PurgeFromPeer()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TDeviceNetUDPWan::PurgeFromPeer();
}

void TDeviceNetUDPWanUSB::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    // The lock stays held through the poll; this is why Watch cancels the waits before taking the
    // lock, as otherwise a change would wait up to timeoutMs.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TDeviceNetUDPWan::WaitForInput(channel, timeoutMs);
}
