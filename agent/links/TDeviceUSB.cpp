/*
 * Implements a USB link that has no transport of its own. It reads the registry and the network
 * adapters to choose a mode, builds an inner serial, UDP or TCP-frame device for that mode, and
 * forwards Receive and Send to it. A TTargetUSB wraps a target of the inner device, and
 * ConvertTarget rebuilds it when the mode needs another kind. Open records the port text, makes
 * the inner device and starts TMonitor, whose threads turn named notification events into OnError
 * calls. OnError detects the mode again and swaps the inner device through ReplaceInnerDevice.
 * m_lock guards the mode, the inner device and the open state, and m_changed wakes receivers
 * waiting for an adapter or a new inner device.
 */
#include "links/TDeviceUSB.h"

#include "links/TDeviceSerial.h"
#include "links/TDeviceTCPFrame.h"
#include "links/TDeviceUDP.h"

#include "platform/NamedObjects.h"
#include "platform/NetStack.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/UsbLink.h"
#include "platform/UserNotifications.h"

#include <chrono>
#include <cwchar>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace VekAgent {

namespace {

using Platform::RegistryRoot;

// Any of these keys under the local machine means built-in serial; FindSerialPort also compares an
// active driver's Key value with them.
constexpr const wchar_t* kBuiltInDriverKeys[] = {
    L"Drivers\\BuiltIn\\USB",
    L"Drivers\\BuiltIn\\USBSer",
    L"Drivers\\BuiltIn\\SerialUSB",
};
constexpr wchar_t kFunctionDriversKey[] = L"Drivers\\USB\\FunctionDrivers";
// Written with a leading backslash because it is compared whole with an active driver's Key value.
constexpr wchar_t kSerialFunctionKey[] = L"\\Drivers\\USB\\FunctionDrivers\\Serial_Class";
constexpr wchar_t kActiveDriversKey[] = L"Drivers\\Active";
// Driver key texts longer than this are skipped, not compared.
constexpr size_t kLongestDriverKey = 256;
constexpr size_t kLongestPortName = 64;
constexpr size_t kLongestTargetText = 64;
// Passed to the inner device's OnError after each notification that is handled.
constexpr int32_t kNetworkDown = 10050;
// How long a receive whose inner device failed waits for the attachment to
// change before the listener reads again.
constexpr auto kFailedReceivePause = std::chrono::milliseconds(1000);

// The notifications the monitor waits for, in the order of their codes.
struct TNotification {
    uint32_t Event;
    const char* Name;
};
// The array index is the code a relay queues and OnError receives: 0 connect, 1 disconnect, 2
// RNDIS detected, 3 RS232 detected.
constexpr TNotification kNotifications[] = {
    { Platform::kNotificationEventNetConnect, "VEK NOTIFICATION_EVENT_NET_CONNECT" },
    { Platform::kNotificationEventNetDisconnect, "VEK NOTIFICATION_EVENT_NET_DISCONNECT" },
    { Platform::kNotificationEventRndisFunctionDetected, "VEK NOTIFICATION_EVENT_RNDIS_FN_DETECTED" },
    { Platform::kNotificationEventRs232Detected, "VEK NOTIFICATION_EVENT_RS232_DETECTED" },
};

std::wstring NotificationPath(const TNotification& notification)
{
    // The application path under which the notification is registered; ClearStaleRegistrations
    // compares with the same text.
    return Platform::kNamedEventsApplication + Platform::AnsiToWide(notification.Name);
}

bool KeyExists(Platform::Registry& registry, RegistryRoot root, std::wstring_view key)
{
    return registry.OpenKey(root, key).Ok();
}

std::optional<std::wstring> TextValue(
    Platform::Registry& registry, RegistryRoot root, std::wstring_view key, std::wstring_view name)
{
    auto value = registry.GetValue(root, key, name);
    // Only text or expandable text counts; a value of any other type reads as absent.
    if (!value || (value->Type != Platform::RegistryType::Text && value->Type != Platform::RegistryType::ExpandText))
        return std::nullopt;
    return value->Text;
}

uint32_t PortNumber(const wchar_t* text)
{
    // Text that is not a number gives 0 from wcstoul, which Conflicts treats as no port.
    return text ? static_cast<uint32_t>(std::wcstoul(text, nullptr, 10)) : 0;
}

const wchar_t* PeerPrefix(int32_t mode)
{
    // The peer name put in front of target texts; the serial modes have none, so their target text
    // is the bare address.
    return mode == TDeviceUSB::kModeRndis ? L"dtpt_peer" : mode == TDeviceUSB::kModeNetwork ? L"ppp_peer" : L"";
}

} // namespace

// ---- The monitor ------------------------------------------------------------

// Registers the link's notifications on named events, waits for them and
// hands each to the device's OnError on one thread, in the order they came.
// Each named event is waited for by a relay thread of its own (a wait takes
// one named event).
class TDeviceUSB::TMonitor {
public:
    explicit TMonitor(TDeviceUSB& device)
        : m_device(device)
    {
        // Stale registrations are cleared before new ones are made, so each event is registered
        // once.
        ClearStaleRegistrations();
        for (size_t i = 0; i < std::size(kNotifications); ++i) {
            // If an event cannot be created, its notification is skipped entirely and no relay is
            // started for it.
            auto made = Platform::NamedEvent::Create(kNotifications[i].Name, Platform::ResetMode::Auto, false);
            if (!made)
                continue;
            m_events[i] = std::move(made.Value());
            // Registration can fail while the event exists; the relay for that event is still
            // started.
            if (auto handle = Platform::SetUserNotification(kNotifications[i].Event, NotificationPath(kNotifications[i])))
                m_registrations[i] = handle.Value();
        }
        for (size_t i = 0; i < std::size(kNotifications); ++i)
            if (m_events[i])
                m_relays.emplace_back([this, i] { Relay(i); });
        // Run starts after the relays; codes queued before it runs wait in m_codes.
        m_thread = std::thread([this] { Run(); });
        m_kernel = Platform::UsbEventWatch::Start();
    }

    ~TMonitor()
    {
        // Relays are cancelled and Run is stopped before the threads are joined; registrations are
        // cleared last, once no thread waits on the events.
        m_kernel.reset();
        m_cancel.Cancel();
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& relay : m_relays)
            relay.join();
        m_thread.join();
        for (uint32_t handle : m_registrations)
            if (handle)
                (void)Platform::ClearUserNotification(handle);
    }

    TMonitor(const TMonitor&) = delete;
    TMonitor& operator=(const TMonitor&) = delete;

private:
    // A notification of an earlier run that was never cleared (the program
    // ended without closing the device) would set the events twice.
    static void ClearStaleRegistrations()
    {
        auto registered = Platform::GetUserNotifications();
        if (!registered)
            return;
        for (const Platform::UserNotification& notification : registered.Value())
            for (const TNotification& ours : kNotifications)
                if (notification.Event == ours.Event
                    && Platform::EqualsNoCase(notification.Application, NotificationPath(ours)))
                    (void)Platform::ClearUserNotification(notification.Handle);
    }

    void Relay(size_t index)
    {
        // Each signal queues the event's index; a cancel or any other wait result ends the relay.
        while (m_events[index]->Wait(Platform::kInfinite, &m_cancel) == Platform::WaitResult::Signaled) {
            {
                std::lock_guard lock(m_lock);
                m_codes.push_back(static_cast<int32_t>(index));
            }
            m_wake.notify_all();
        }
    }

    void Run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            // Stopping wins over queued codes: codes still queued on stop are dropped.
            m_wake.wait(lock, [this] { return m_stop || !m_codes.empty(); });
            if (m_stop)
                return;
            const int32_t code = m_codes.front();
            m_codes.pop_front();
            // The lock is released around OnError so relays keep queuing while the device works;
            // codes are still handled one at a time, in the order they arrived.
            lock.unlock();
            m_device.OnError(code);
            lock.lock();
        }
    }

    TDeviceUSB& m_device;
    Platform::CancelToken m_cancel;
    // Indexed like kNotifications; null where the event could not be created.
    std::unique_ptr<Platform::NamedEvent> m_events[std::size(kNotifications)];
    uint32_t m_registrations[std::size(kNotifications)] = {};
    std::mutex m_lock; // guards m_codes and m_stop
    std::condition_variable m_wake;
    std::deque<int32_t> m_codes;
    bool m_stop = false;
    std::vector<std::thread> m_relays;
    std::thread m_thread;
    std::unique_ptr<Platform::UsbEventWatch> m_kernel; // the host's own USB gadget events, where it has any
};

// ---- Detection ----------------------------------------------------------------

int32_t TDeviceUSB::DetectMode()
{
    Platform::Registry registry;
    int32_t mode = kModeNone;
    bool builtIn = false;
    // The built-in serial drivers take precedence over the function driver setting.
    for (const wchar_t* key : kBuiltInDriverKeys)
        builtIn = builtIn || KeyExists(registry, RegistryRoot::LocalMachine, key);
    if (builtIn) {
        mode = kModeBuiltInSerial;
    } else if (auto driver = TextValue(registry, RegistryRoot::LocalMachine, kFunctionDriversKey, L"DefaultClientDriver")) {
        if (Platform::EqualsNoCase(*driver, L"RNDIS"))
            mode = kModeRndis;
        else if (Platform::EqualsNoCase(*driver, L"Serial_Class"))
            mode = kModeSerialFunction;
    }
    bool autoConnect = false;
    // AutoCnct counts only as a number; a value of any other type leaves autoConnect false.
    if (auto value = registry.GetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct");
        value && value->Type == Platform::RegistryType::Number)
        autoConnect = value->Number != 0;
    // A serial mode becomes the network mode when auto-connect is on or a USB adapter already
    // exists; RNDIS and kModeNone are never changed here.
    if ((mode == kModeBuiltInSerial || mode == kModeSerialFunction) && (autoConnect || IsUsbAdapterPresent()))
        mode = kModeNetwork;
    return mode;
}

bool TDeviceUSB::IsUsbAdapterPresent()
{
    auto adapters = Platform::GetNetStack().GetAdapters();
    if (!adapters)
        return false;
    for (const Platform::NetAdapter& adapter : adapters.Value()) {
        const std::string_view name = adapter.Name;
        auto startsWith = [&](std::string_view prefix) {
            return name.size() >= prefix.size() && Platform::AnsiEqualsNoCase(name.substr(0, prefix.size()), prefix);
        };
        // Names are matched by prefix or whole, case ignored: "USB Cable 1" matches, "RNDIS" alone
        // does not.
        if (startsWith("USB Cable") || startsWith("USB Port on COM") || Platform::AnsiEqualsNoCase(name, "Serial_Class")
            || Platform::AnsiEqualsNoCase(name, "RNDISFN"))
            return true;
    }
    return false;
}

std::wstring TDeviceUSB::FindSerialPort(int32_t mode)
{
    Platform::Registry registry;
    auto entries = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, kActiveDriversKey);
    if (!entries)
        return {};
    // The first active driver that matches decides: a missing or too-long port name ends the
    // search with an empty result instead of trying later entries.
    for (const std::wstring& entry : entries.Value()) {
        const std::wstring key = std::wstring(kActiveDriversKey) + L"\\" + entry;
        auto driver = TextValue(registry, RegistryRoot::LocalMachine, key, L"Key");
        if (!driver || driver->size() > kLongestDriverKey)
            continue;
        bool matches = false;
        if (mode == kModeSerialFunction)
            matches = *driver == kSerialFunctionKey;
        else if (mode == kModeBuiltInSerial)
            for (const wchar_t* builtIn : kBuiltInDriverKeys)
                matches = matches || *driver == builtIn;
        if (!matches)
            continue;
        auto port = TextValue(registry, RegistryRoot::LocalMachine, key, L"Name");
        // Names of 64 UTF-8 bytes or more are rejected.
        if (!port || Platform::WideToUtf8(*port).size() >= kLongestPortName)
            return {};
        return *port;
    }
    return {};
}

// ---- The device -----------------------------------------------------------------

TDeviceUSB::TDeviceUSB(std::wstring_view name, std::wstring_view settings)
    : TDevice(name)
    , m_detect(!Platform::EqualsNoCase(settings, L"TCP"))
    , m_mode(m_detect ? kModeNone : kModeNetwork)
{
}

TDeviceUSB::~TDeviceUSB()
{
    // Stops the monitor and closes the inner device while the object is still whole.
    TDeviceUSB::Close();
}

std::shared_ptr<TDevice> TDeviceUSB::MakeInnerDevice(int32_t mode) const
{
    TDevice* made = nullptr;
    if (mode == kModeBuiltInSerial || mode == kModeSerialFunction) {
        const std::wstring port = FindSerialPort(mode);
        // No active serial port means no inner device, and Receive then waits for an attachment.
        if (!port.empty())
            made = new TDeviceSerial(GetName(), port, nullptr);
    } else if (mode == kModeRndis) {
        made = new TDeviceUDP(GetName());
    } else if (mode == kModeNetwork) {
        made = new TDeviceTCPFrame(GetName());
    }
    // kModeNone and any unknown mode give null.
    return made ? TDevice::Share(made) : nullptr;
}

std::unique_ptr<TDevice::TTarget> TDeviceUSB::CreateTarget(const wchar_t* address, const wchar_t* localAddress)
{
    std::shared_ptr<TDevice> inner;
    std::wstring text;
    {
        std::lock_guard lock(m_lock);
        inner = m_inner;
        // Built from the mode and port text under the lock: the RNDIS mode and address 5000 give
        // "dtpt_peer:5000".
        text = PeerPrefix(m_mode);
        if (!text.empty())
            text += L":";
        // A null address falls back to the port text given to Open.
        text += address ? std::wstring(address) : m_portText;
    }
    // Without an inner device the target wraps null, and ConvertTarget fills it in later for the
    // network modes.
    auto made = std::make_unique<TTargetUSB>(inner ? inner->CreateTarget(text.c_str(), localAddress) : nullptr);
    // Only an explicit address is kept, so ConvertTarget can rebuild from it; otherwise it uses
    // the port text current at that time.
    if (address)
        made->m_address = address;
    return made;
}

bool TDeviceUSB::IsSame(const TDevice& other) const
{
    const auto* usb = dynamic_cast<const TDeviceUSB*>(&other);
    // The mode is compared too, so a device of the same name that detected another mode is not the
    // same.
    return usb && Platform::EqualsNoCase(GetName(), other.GetName()) && usb->GetMode() == GetMode();
}

bool TDeviceUSB::Open(const wchar_t* portText)
{
    std::shared_ptr<TDevice> inner;
    bool startMonitor = false;
    {
        std::lock_guard lock(m_lock);
        // Only the first Open after construction or Close sets up; later calls just reopen the
        // inner device.
        if (!m_opened) {
            m_portText = portText ? portText : L"";
            // Recorded so a Receive in the network mode can wait for the adapter.
            m_present = IsUsbAdapterPresent();
            if (m_detect)
                m_mode = DetectMode();
            m_inner = MakeInnerDevice(m_mode);
            m_opened = true;
            startMonitor = true;
        }
        inner = m_inner;
    }
    // Built outside the lock, then installed only if no Close came in between and no monitor is
    // installed yet.
    if (startMonitor) {
        auto monitor = std::make_unique<TMonitor>(*this);
        std::lock_guard lock(m_lock);
        if (m_opened && !m_monitor)
            m_monitor = std::move(monitor);
        // else closed meanwhile: the monitor stops again as it goes
    }
    // The inner device is opened even on a repeated Open. Its failure is ignored, because Receive
    // and OnError open it again, and Open itself answers true.
    if (inner && !inner->IsOpen())
        (void)inner->Open(portText);
    return true;
}

bool TDeviceUSB::Close()
{
    std::unique_ptr<TMonitor> monitor;
    {
        std::lock_guard lock(m_lock);
        if (!m_opened)
            return true;
        // m_opened turns false under the lock first, so receivers see it when they are woken.
        m_opened = false;
        monitor = std::move(m_monitor);
    }
    m_changed.notify_all(); // a receive waiting for the adapter or a device ends
    monitor.reset(); // the monitor's last OnError has run
    // With make false the inner device is closed and dropped but m_mode is kept, so a device with
    // a fixed TCP setting reopens in the same mode.
    ReplaceInnerDevice(kModeNone, false);
    std::lock_guard lock(m_lock);
    m_portText.clear();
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

void TDeviceUSB::ReplaceInnerDevice(int32_t mode, bool make)
{
    std::shared_ptr<TDevice> old;
    {
        std::lock_guard lock(m_lock);
        old = m_inner;
    }
    // Closed first, outside the lock: a receive blocked in it returns.
    if (old)
        old->Close();
    // Made outside the lock, after the old device is closed.
    std::shared_ptr<TDevice> made = make ? MakeInnerDevice(mode) : nullptr;
    {
        std::lock_guard lock(m_lock);
        m_inner = std::move(made);
        // Without make the mode stays, so Close does not forget the mode.
        m_mode = make ? mode : m_mode;
    }
    // Receivers waiting for an inner device, or pausing after a failure, wake and see the new
    // pointer.
    m_changed.notify_all();
}

TDevice::TTarget* TDeviceUSB::ConvertTarget(TTarget* target, int32_t mode, const std::shared_ptr<TDevice>& inner)
{
    auto* usb = dynamic_cast<TTargetUSB*>(target);
    // A target that is not a TTargetUSB is passed through unchanged.
    if (!usb)
        return target;
    const TTarget* current = usb->m_inner.get();
    bool rebuild = false;
    // The wrapped target is rebuilt only when its kind does not fit the mode: RNDIS needs a UDP
    // target, the network mode a TCP one; in the serial modes an existing target is rebuilt and a
    // missing one stays null.
    if (mode == kModeBuiltInSerial || mode == kModeSerialFunction)
        rebuild = current != nullptr;
    else if (mode == kModeRndis)
        rebuild = !dynamic_cast<const TDeviceUDP::TTargetUDP*>(current);
    else if (mode == kModeNetwork)
        rebuild = !dynamic_cast<const TDeviceTCP::TTargetTCP*>(current);
    if (rebuild) {
        // The peer keeps the address it was made for; the desktop's name
        // follows the mode.
        std::wstring text = PeerPrefix(mode);
        if (!text.empty())
            text += L":";
        {
            std::lock_guard lock(m_lock);
            text += usb->m_address.empty() ? m_portText : usb->m_address;
        }
        // Texts longer than 64 characters are cut to 64.
        if (text.size() > kLongestTargetText)
            text.resize(kLongestTargetText);
        // The new target is built from the text alone, so a peer learnt from datagrams does not
        // survive a rebuild.
        usb->m_inner = inner ? inner->CreateTarget(text.c_str(), nullptr) : nullptr;
    }
    return usb->m_inner.get();
}

int32_t TDeviceUSB::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    std::shared_ptr<TDevice> inner;
    int32_t mode = kModeNone;
    std::wstring portText;
    {
        std::unique_lock lock(m_lock);
        // No spinning while there is nothing to read from: the network mode
        // waits for its adapter, and a device without an inner one for an
        // attachment.
        m_changed.wait(lock, [this] { return !m_opened || (m_inner && (m_mode != kModeNetwork || m_present)); });
        if (!m_opened)
            return -1;
        inner = m_inner;
        mode = m_mode;
        portText = m_portText;
    }
    // An inner device that failed was closed: it is opened again here (a
    // serial port comes back with its cable, a socket with its network).
    if (inner->IsOpen() || inner->Open(portText.c_str())) {
        // The target is converted for the mode read under the lock above, even if the mode has
        // changed since.
        const int32_t got = inner->Receive(buffer, size, ConvertTarget(target, mode, inner));
        if (got != -1)
            return got;
        // A -1 closes the inner device, so the next Receive opens it again.
        inner->Close();
    }
    // The listener reads on once the attachment changed, or after a pause.
    std::unique_lock lock(m_lock);
    // For example, when a cable is pulled the serial read fails and the device is closed; the
    // listener then waits up to one second, or until OnError installs another inner device.
    m_changed.wait_for(lock, kFailedReceivePause, [&] { return !m_opened || m_inner != inner; });
    // 0 keeps the listener looping; -1 ends it after Close.
    return m_opened ? 0 : -1;
}

int32_t TDeviceUSB::Send(TTarget* target, const uint8_t* data, size_t length)
{
    std::shared_ptr<TDevice> inner;
    int32_t mode = kModeNone;
    {
        std::lock_guard lock(m_lock);
        inner = m_inner;
        mode = m_mode;
    }
    // Unlike Receive, Send does not wait for an inner device; it fails at once.
    if (!inner)
        return -1;
    return inner->Send(ConvertTarget(target, mode, inner), data, length);
}

void TDeviceUSB::OnError(int32_t code)
{
    bool hadInner = false;
    bool wasPresent = false;
    // Read outside the lock, then stored so that waiting receivers see the new presence.
    const bool present = IsUsbAdapterPresent();
    {
        std::lock_guard lock(m_lock);
        hadInner = m_inner != nullptr;
        wasPresent = m_present;
        m_present = present;
    }
    m_changed.notify_all();
    // Without an inner device every notification looks again, so a device
    // opened before the cable was plugged in comes to life when it is.
    if (hadInner && code >= 0 && code <= 2 && wasPresent == present)
        return;
    // A fixed TCP setting never changes mode; only detection replaces the device.
    if (m_detect) {
        const int32_t mode = DetectMode();
        bool replace = false;
        {
            std::lock_guard lock(m_lock);
            // Replaced when the mode changed or no device was made, for example when a serial port
            // was not yet active.
            replace = mode != m_mode || !m_inner;
        }
        if (replace)
            ReplaceInnerDevice(mode, true);
    }
    std::shared_ptr<TDevice> inner;
    std::wstring portText;
    {
        std::lock_guard lock(m_lock);
        inner = m_inner;
        portText = m_portText;
        if (!m_opened)
            return;
    }
    if (!inner)
        return;
    // Opened here, so a device that came back does not have to wait for a receive to open it.
    if (!inner->IsOpen())
        (void)inner->Open(portText.c_str());
    // Every notification that gets this far reaches the inner device as kNetworkDown, whatever its
    // code.
    inner->OnError(kNetworkDown);
    m_changed.notify_all();
}

bool TDeviceUSB::Conflicts(const TDevice& other, const wchar_t* localPort) const
{
    std::lock_guard lock(m_lock);
    if (!m_opened)
        return false;
    // Two open USB devices always conflict. A UDP device conflicts when localPort read as a number
    // equals this device's port text, both non-zero.
    if (dynamic_cast<const TDeviceUSB*>(&other))
        return true;
    if (!dynamic_cast<const TDeviceUDP*>(&other))
        return false;
    const uint32_t mine = PortNumber(m_portText.c_str());
    return mine != 0 && mine == PortNumber(localPort);
}

// ---- The target -------------------------------------------------------------------

TDeviceUSB::TTargetUSB::TTargetUSB(const TTargetUSB& other)
    : TTarget(other)
    , m_inner(other.m_inner ? other.m_inner->Clone() : nullptr)
    , m_address(other.m_address)
{
}

std::wstring TDeviceUSB::TTargetUSB::Format() const
{
    return m_inner ? m_inner->Format() : std::wstring();
}

bool TDeviceUSB::TTargetUSB::IsSame(const TTarget& other) const
{
    const auto* usb = dynamic_cast<const TTargetUSB*>(&other);
    if (!usb)
        return false;
    // A target without an inner one matches any USB target, so a peer with no attachment never
    // rejects a sender.
    if (!m_inner || !usb->m_inner)
        return true;
    return m_inner->IsSame(*usb->m_inner);
}

void TDeviceUSB::TTargetUSB::Assign(const TTarget& other)
{
    const auto* usb = dynamic_cast<const TTargetUSB*>(&other);
    // If the other has no inner target, this one is left unchanged.
    if (usb && usb->m_inner)
        m_inner = usb->m_inner->Clone();
}

std::unique_ptr<TDevice::TTarget> TDeviceUSB::TTargetUSB::Clone() const
{
    // A deep copy: the copy constructor clones the inner target.
    return std::make_unique<TTargetUSB>(*this);
}

} // namespace VekAgent
