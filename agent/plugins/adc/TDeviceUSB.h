// The ADC plug-in's cable device (types "USB" and "ADC"): the terminal's
// cradle or USB cable. It moves no bytes itself: it forwards to an inner
// device chosen by the cable's network to the desktop.
//
// Link modes (the inner device):
//   1 no cable network     VekAgent::TOrvane, the scanning service's raw channel
//   2 cable network up     VekAgent::TDeviceTCPFrame, records over TCP to the
//                          desktop "ppp_peer" at the port text
// The cable network is up while the adapter table lists the adapter
// "USB Cable:" (names compared without regard to case; the simulated
// terminal lists its desktop link over the cable as "USB Cable", which
// counts the same).
//
// While open, a watcher follows the system's notifications "net connect"
// and "net disconnect" (user notifications on the named events
// "VEK NOTIFICATION_EVENT_NET_CONNECT" and "VEK NOTIFICATION_EVENT_NET_DISCONNECT")
// and switches the inner device when the adapter came or went; the new one
// is opened with the port text of the first Open (a TCP device binds it as
// its local port, or any port while the connection before it still holds
// that one, so a cable put back works at once).
//
// A receive in mode 2 waits while the cable network is away. An inner device
// that fails is opened again by the next receive; meanwhile the receive
// answers 0 once the inner device was replaced, or after a pause, so the
// listener reads on while the link comes back without spinning. A send in
// mode 1 while the service reports the cable (connection status 2) waits
// once, up to 20 s on the one clock, for the cable network and then goes
// over it; after a wait that timed out no later send of the device waits.
//
// One cable device of the library is open at a time: Open of a second one
// answers false until the first is closed.
//
// States: closed -> Open (watcher runs, mode 1 or 2) -> the mode follows the
// cable network -> Close (inner device ended, watcher stopped) -> closed.
// Destruction closes first.
//
// Threads: the listener receives, connection threads send, the watcher's
// threads switch the inner device. Each call works on its own reference to
// the inner device, and a switch closes the old one first, so a receive
// blocked in it returns; the old device lives until that call lets it go.
#pragma once

#include "links/TDevice.h"

#include "platform/Event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Orvane {

class TDeviceUSB : public VekAgent::TDevice {
public:
    enum TLinkMode : int32_t {
        kModeNone = 0, // not opened yet
        kModeAdc = 1,
        kModeNetwork = 2,
    };
    // The watcher's codes for OnError.
    static constexpr int32_t kNetConnect = 0;
    static constexpr int32_t kNetDisconnect = 1;
    // The service's connection status of the cable, and how long a send
    // waits for the cable network then.
    static constexpr uint32_t kCableStatus = 2;
    static constexpr uint32_t kCableWaitMs = 20000;

    explicit TDeviceUSB(std::wstring_view name);
    ~TDeviceUSB() override;

    // A TTargetUSB wrapping the inner device's target for "ppp_peer:"
    // followed by address, or by the port text of Open when address is
    // null (the ADC device has none).
    [[nodiscard]] std::unique_ptr<TTarget> CreateTarget(
        const wchar_t* address, const wchar_t* localAddress) override;
    // The other is a cable device of an equal name (case ignored, or both
    // unnamed) in the same mode.
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    // First open: false while another cable device of the library is open;
    // keeps the port text, starts the watcher, chooses the mode and makes the
    // inner device. Then opens the inner device with the port text when it
    // is not open; the answer is whether it is open.
    bool Open(const wchar_t* portText) override;
    // Stops the watcher and ends the inner device; false when not open.
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override;
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // The inner device's send; -1 without one.
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    // The watcher's handler (kNetConnect, kNetDisconnect). Only when the
    // adapter's presence differs from what the device last took in: a
    // connect with the adapter there or a disconnect with it gone switches
    // the mode (a TCP device that stays is told the network went down,
    // 10050); other codes and combinations do nothing.
    void OnError(int32_t code) override;
    // True while open.
    [[nodiscard]] bool Conflicts(const TDevice& other, const wchar_t* localPort) const override;

    [[nodiscard]] int32_t GetMode() const;
    // The inner device (null before Open and after Close).
    [[nodiscard]] std::shared_ptr<TDevice> GetInnerDevice() const;

    // The adapter table lists the cable network's adapter.
    [[nodiscard]] static bool IsCableNetworkUp();

private:
    class TWatcher;

    [[nodiscard]] std::shared_ptr<TDevice> MakeInnerDevice(int32_t mode) const;
    // The forwarded call's target: none in mode 1; in mode 2 a TTargetUSB's
    // inner TCP target, made afresh when it has none. Any other target as it
    // is.
    TTarget* AdaptTarget(TTarget* target, int32_t mode, const std::shared_ptr<TDevice>& inner);
    // The inner device for mode replaces the current one, which is closed
    // first; the new one is opened with the port text. Under m_switchLock.
    void SwitchMode(int32_t mode);
    // Once per device in mode 1 on the cable: waits for the cable network
    // and for the switch to it.
    void WaitForCableNetwork();

    mutable std::mutex m_lock; // guards the fields below
    std::condition_variable m_changed; // the mode, the cable event or the open state changed
    std::shared_ptr<TDevice> m_inner;
    std::wstring m_portText; // of the first Open
    bool m_opened = false;
    int32_t m_mode = kModeNone;
    std::unique_ptr<TWatcher> m_watcher;
    // Set while the cable network is up (as the device last took it in), and
    // by Close so that a send waiting for it returns.
    Platform::Event m_cableEvent { Platform::ResetMode::Manual, false };
    std::atomic<bool> m_cableWaitAllowed { true };
    // Held while a change of the cable network is taken in and the inner
    // device switched, while a receive opens it again (so it never opens one
    // that a switch let go), and while Close ends it. Taken before m_lock.
    std::mutex m_switchLock;
};

// A peer on the cable device: the inner device's target (none for the ADC
// device). Used by one thread at a time (see TDevice::TTarget).
class TTargetUSB : public VekAgent::TDevice::TTarget {
public:
    TTargetUSB(std::unique_ptr<TTarget> inner, std::wstring address)
        : m_inner(std::move(inner))
        , m_address(std::move(address))
    {
    }
    TTargetUSB(const TTargetUSB& other);

    // The inner target's text; empty without one.
    [[nodiscard]] std::wstring Format() const override;
    // Other is a TTargetUSB; same when either has no inner target or the
    // inner targets are the same.
    [[nodiscard]] bool IsSame(const TTarget& other) const override;
    // Takes a copy of the other's inner target, when it has one.
    void Assign(const TTarget& other) override;
    [[nodiscard]] std::unique_ptr<TTarget> Clone() const override;

    [[nodiscard]] TTarget* GetInner() const { return m_inner.get(); }

private:
    friend class TDeviceUSB;
    std::unique_ptr<TTarget> m_inner;
    std::wstring m_address; // the address it was made for; empty: the device's port text
};

} // namespace Orvane
