#include "adc/TDeviceUSB.h"

#include "adc/TOrvane.h"
#include "links/TDeviceTCPFrame.h"

#include "platform/NamedObjects.h"
#include "platform/NetStack.h"
#include "platform/Text.h"
#include "platform/UsbLink.h"
#include "platform/UserNotifications.h"

#include <chrono>
#include <thread>
#include <vector>

namespace Orvane {

using VekAgent::TDevice;

namespace {

constexpr char kCableAdapter[] = "USB Cable:";
constexpr wchar_t kDesktopPeer[] = L"ppp_peer:";
constexpr int32_t kNetworkDown = 10050;
// How long a receive whose inner device failed waits for a switch before
// the listener reads again.
constexpr auto kFailedReceivePause = std::chrono::milliseconds(1000);

// The notifications the watcher registers, in the order of the codes it
// hands to OnError.
struct TCableNotification {
    uint32_t Event;
    const char* Name;
};
constexpr TCableNotification kCableNotifications[] = {
    { Platform::kNotificationEventNetConnect, "VEK NOTIFICATION_EVENT_NET_CONNECT" },
    { Platform::kNotificationEventNetDisconnect, "VEK NOTIFICATION_EVENT_NET_DISCONNECT" },
};

std::wstring TargetOf(const TCableNotification& notification)
{
    return Platform::kNamedEventsApplication + Platform::AnsiToWide(notification.Name);
}

// One open cable device per library.
std::atomic<bool> g_cableDeviceOpen { false };

// Opens an inner device with the port text. A TCP device binds it as its
// local port; when the connection before it still holds that port (the cable
// pulled and put back within the system's wait after a close, a minute), it
// takes any local port instead: the desktop knows the terminal by its
// connection, and a link put back comes back at once.
bool OpenInner(TDevice& inner, const wchar_t* portText)
{
    if (inner.Open(portText))
        return true;
    return portText && dynamic_cast<VekAgent::TDeviceTCP*>(&inner) && inner.Open(nullptr);
}

} // namespace

// ---- The watcher ----------------------------------------------------------------

// Registers the two notifications on their named events and hands each one
// that comes to the device's OnError. A wait takes one named event, so each
// has a thread of its own; OnError takes one change at a time and looks at
// the adapter table itself, so the order in which the two threads come does
// not change where the device ends up.
class TDeviceUSB::TWatcher {
public:
    explicit TWatcher(TDeviceUSB& device)
        : m_device(device)
    {
        // Registrations left by a run that ended without closing the device
        // would set the events twice.
        if (auto registered = Platform::GetUserNotifications())
            for (const Platform::UserNotification& left : registered.Value())
                for (const TCableNotification& ours : kCableNotifications)
                    if (left.Event == ours.Event && Platform::EqualsNoCase(left.Application, TargetOf(ours)))
                        (void)Platform::ClearUserNotification(left.Handle);
        for (size_t code = 0; code < std::size(kCableNotifications); ++code) {
            const TCableNotification& notification = kCableNotifications[code];
            auto event = Platform::NamedEvent::Create(notification.Name, Platform::ResetMode::Auto, false);
            if (!event)
                continue;
            m_events[code] = std::move(event.Value());
            if (auto handle = Platform::SetUserNotification(notification.Event, TargetOf(notification)))
                m_registrations.push_back(handle.Value());
            m_threads.emplace_back([this, code] { Follow(code); });
        }
        m_kernel = Platform::UsbEventWatch::Start();
    }

    ~TWatcher()
    {
        m_kernel.reset();
        m_cancel.Cancel();
        for (std::thread& thread : m_threads)
            thread.join();
        for (uint32_t handle : m_registrations)
            (void)Platform::ClearUserNotification(handle);
    }

    TWatcher(const TWatcher&) = delete;
    TWatcher& operator=(const TWatcher&) = delete;

private:
    void Follow(size_t code)
    {
        while (m_events[code]->Wait(Platform::kInfinite, &m_cancel) == Platform::WaitResult::Signaled)
            m_device.OnError(static_cast<int32_t>(code));
    }

    TDeviceUSB& m_device;
    Platform::CancelToken m_cancel;
    std::unique_ptr<Platform::NamedEvent> m_events[std::size(kCableNotifications)];
    std::vector<uint32_t> m_registrations;
    std::vector<std::thread> m_threads;
    std::unique_ptr<Platform::UsbEventWatch> m_kernel; // the host's own USB gadget events, where it has any
};

// ---- The device -------------------------------------------------------------------

TDeviceUSB::TDeviceUSB(std::wstring_view name)
    : TDevice(name)
{
}

TDeviceUSB::~TDeviceUSB()
{
    TDeviceUSB::Close();
}

bool TDeviceUSB::IsCableNetworkUp()
{
    auto adapters = Platform::GetNetStack().GetAdapters();
    if (!adapters)
        return false;
    for (const Platform::NetAdapter& adapter : adapters.Value())
        if (Platform::AnsiEqualsNoCase(adapter.Name, kCableAdapter)
            || Platform::AnsiEqualsNoCase(adapter.Name, Platform::kUsbDesktopAdapter))
            return true;
    return false;
}

std::shared_ptr<TDevice> TDeviceUSB::MakeInnerDevice(int32_t mode) const
{
    if (mode == kModeNetwork)
        return TDevice::Share(new VekAgent::TDeviceTCPFrame(GetName()));
    return TDevice::Share(new VekAgent::TOrvane(GetName(), L""));
}

std::unique_ptr<TDevice::TTarget> TDeviceUSB::CreateTarget(const wchar_t* address, const wchar_t* localAddress)
{
    std::shared_ptr<TDevice> inner;
    std::wstring text = kDesktopPeer;
    {
        std::lock_guard lock(m_lock);
        inner = m_inner;
        text += address ? std::wstring(address) : m_portText;
    }
    return std::make_unique<TTargetUSB>(
        inner ? inner->CreateTarget(text.c_str(), localAddress) : nullptr, address ? address : L"");
}

bool TDeviceUSB::IsSame(const TDevice& other) const
{
    const auto* cable = dynamic_cast<const TDeviceUSB*>(&other);
    return cable && Platform::EqualsNoCase(GetName(), other.GetName()) && cable->GetMode() == GetMode();
}

bool TDeviceUSB::Open(const wchar_t* portText)
{
    bool first = false;
    std::shared_ptr<TDevice> inner;
    {
        std::lock_guard lock(m_lock);
        if (!m_opened) {
            bool expected = false;
            if (!g_cableDeviceOpen.compare_exchange_strong(expected, true))
                return false; // another cable device of the library is open
            m_portText = portText ? portText : L"";
            const bool up = IsCableNetworkUp();
            if (up)
                m_cableEvent.Set();
            else
                m_cableEvent.Reset();
            m_mode = up ? kModeNetwork : kModeAdc;
            m_inner = MakeInnerDevice(m_mode);
            m_cableWaitAllowed = true;
            m_opened = true;
            first = true;
        }
    }
    if (first) {
        auto watcher = std::make_unique<TWatcher>(*this);
        std::lock_guard lock(m_lock);
        if (m_opened && !m_watcher)
            m_watcher = std::move(watcher);
        // else closed meanwhile: the watcher stops again as it goes
    }
    if (first) {
        // The cable may have come or gone before the watcher listened.
        OnError(IsCableNetworkUp() ? kNetConnect : kNetDisconnect);
    }
    {
        std::lock_guard switching(m_switchLock);
        {
            std::lock_guard lock(m_lock);
            inner = m_inner;
        }
        if (!inner)
            return false;
        return inner->IsOpen() || OpenInner(*inner, portText);
    }
}

bool TDeviceUSB::Close()
{
    std::unique_ptr<TWatcher> watcher;
    {
        std::lock_guard lock(m_lock);
        if (!m_opened)
            return false;
        m_opened = false;
        watcher = std::move(m_watcher);
        m_cableEvent.Set(); // a send waiting for the cable network returns
    }
    m_changed.notify_all(); // so does a receive waiting for it
    watcher.reset(); // its last OnError has run
    std::shared_ptr<TDevice> old;
    {
        std::lock_guard switching(m_switchLock);
        {
            std::lock_guard lock(m_lock);
            old = std::move(m_inner);
            m_portText.clear();
        }
        if (old)
            old->Close(); // a receive blocked in it returns
    }
    m_changed.notify_all();
    g_cableDeviceOpen = false;
    return true;
}

bool TDeviceUSB::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_opened;
}

int32_t TDeviceUSB::GetMode() const
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

std::shared_ptr<TDevice> TDeviceUSB::GetInnerDevice() const
{
    std::lock_guard lock(m_lock);
    return m_inner;
}

bool TDeviceUSB::Conflicts(const TDevice&, const wchar_t*) const
{
    return IsOpen();
}

void TDeviceUSB::SwitchMode(int32_t mode)
{
    std::shared_ptr<TDevice> old;
    std::wstring portText;
    {
        std::lock_guard lock(m_lock);
        if (!m_opened)
            return;
        old = m_inner;
        portText = m_portText;
    }
    // Closed first, outside the lock: a receive or send blocked in it returns.
    if (old)
        old->Close();
    // The new device comes in open, so no call finds it half made.
    std::shared_ptr<TDevice> made = MakeInnerDevice(mode);
    (void)OpenInner(*made, portText.c_str());
    {
        std::lock_guard lock(m_lock);
        if (m_opened) {
            m_inner = made;
            m_mode = mode;
            made.reset();
        }
    }
    if (made)
        made->Close(); // closed meanwhile (Open's own call): nobody takes it
    m_changed.notify_all();
}

void TDeviceUSB::OnError(int32_t code)
{
    if (code != kNetConnect && code != kNetDisconnect)
        return;
    // One change at a time from the decision to the new device: a connect
    // and a disconnect close together leave the mode as the adapter table
    // ends up.
    std::lock_guard switching(m_switchLock);
    const bool up = IsCableNetworkUp();
    int32_t mode = kModeNone;
    std::shared_ptr<TDevice> inner;
    {
        std::lock_guard lock(m_lock);
        if (!m_opened || up == m_cableEvent.IsSet())
            return;
        if (code == kNetConnect && up)
            m_cableEvent.Set();
        else if (code == kNetDisconnect && !up)
            m_cableEvent.Reset();
        else
            return;
        mode = m_mode;
        inner = m_inner;
    }
    m_changed.notify_all();
    const int32_t wanted = up ? kModeNetwork : kModeAdc;
    if (wanted != mode)
        SwitchMode(wanted);
    else if (inner)
        inner->OnError(kNetworkDown); // a TCP device connects afresh
}

TDevice::TTarget* TDeviceUSB::AdaptTarget(TTarget* target, int32_t mode, const std::shared_ptr<TDevice>& inner)
{
    auto* cable = dynamic_cast<TTargetUSB*>(target);
    if (!cable)
        return target;
    if (mode != kModeNetwork) {
        cable->m_inner.reset();
        return nullptr;
    }
    if (!dynamic_cast<const VekAgent::TDeviceTCP::TTargetTCP*>(cable->m_inner.get())) {
        std::wstring text = kDesktopPeer;
        {
            std::lock_guard lock(m_lock);
            text += cable->m_address.empty() ? m_portText : cable->m_address;
        }
        cable->m_inner = inner->CreateTarget(text.c_str(), nullptr);
    }
    return cable->m_inner.get();
}

int32_t TDeviceUSB::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    std::shared_ptr<TDevice> inner;
    int32_t mode = kModeNone;
    std::wstring portText;
    {
        std::unique_lock lock(m_lock);
        // The network mode reads nothing while the cable network is away.
        m_changed.wait(lock,
            [this] { return !m_opened || (m_inner && (m_mode != kModeNetwork || m_cableEvent.IsSet())); });
        if (!m_opened)
            return -1;
        inner = m_inner;
        mode = m_mode;
        portText = m_portText;
    }
    bool open = inner->IsOpen();
    if (!open) {
        // An inner device that failed is opened again, unless a switch let
        // it go meanwhile.
        std::lock_guard switching(m_switchLock);
        std::unique_lock lock(m_lock);
        if (m_inner == inner) {
            lock.unlock();
            open = OpenInner(*inner, portText.c_str());
        }
    }
    if (open) {
        const int32_t got = inner->Receive(buffer, size, AdaptTarget(target, mode, inner));
        if (got != -1)
            return got;
    }
    // The listener reads on once the inner device was switched, or after a
    // pause.
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, kFailedReceivePause, [&] { return !m_opened || m_inner != inner; });
    return m_opened ? 0 : -1;
}

void TDeviceUSB::WaitForCableNetwork()
{
    if (m_cableEvent.Wait(kCableWaitMs) != Platform::WaitResult::Signaled)
        return; // timed out: no later send waits
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return !m_opened || m_mode == kModeNetwork || !m_cableEvent.IsSet(); });
    m_cableWaitAllowed = true;
}

int32_t TDeviceUSB::Send(TTarget* target, const uint8_t* data, size_t length)
{
    std::shared_ptr<TDevice> inner;
    int32_t mode = kModeNone;
    auto current = [&] {
        std::lock_guard lock(m_lock);
        inner = m_inner;
        mode = m_mode;
    };
    current();
    if (!inner)
        return -1;
    const auto* adc = dynamic_cast<const VekAgent::TOrvane*>(inner.get());
    if (mode == kModeAdc && adc && adc->GetConnectionStatus() == kCableStatus && m_cableWaitAllowed.exchange(false)) {
        WaitForCableNetwork();
        current();
        if (!inner)
            return -1;
    }
    return inner->Send(AdaptTarget(target, mode, inner), data, length);
}

// ---- The target -----------------------------------------------------------------

TTargetUSB::TTargetUSB(const TTargetUSB& other)
    : TTarget(other)
    , m_inner(other.m_inner ? other.m_inner->Clone() : nullptr)
    , m_address(other.m_address)
{
}

std::wstring TTargetUSB::Format() const
{
    return m_inner ? m_inner->Format() : std::wstring();
}

bool TTargetUSB::IsSame(const TTarget& other) const
{
    const auto* cable = dynamic_cast<const TTargetUSB*>(&other);
    if (!cable)
        return false;
    if (!m_inner || !cable->m_inner)
        return true;
    return m_inner->IsSame(*cable->m_inner);
}

void TTargetUSB::Assign(const TTarget& other)
{
    const auto* cable = dynamic_cast<const TTargetUSB*>(&other);
    if (cable && cable->m_inner)
        m_inner = cable->m_inner->Clone();
}

std::unique_ptr<TDevice::TTarget> TTargetUSB::Clone() const
{
    return std::make_unique<TTargetUSB>(*this);
}

} // namespace Orvane
