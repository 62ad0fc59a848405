// The USB device: the terminal's cradle or USB cable. It moves no bytes
// itself: it finds out from the registry and the adapter table how the
// terminal is attached, makes a matching inner device and forwards to it.
//
// Modes (how the terminal is attached, and the inner device):
//   0 nothing found                                  none
//   1 built-in USB serial driver                     TDeviceSerial on its port
//   2 USB serial function ("Serial_Class")           TDeviceSerial on its port
//   3 USB network function ("RNDIS")                 TDeviceUDP
//   4 network over USB (a desktop link adapter, or   TDeviceTCPFrame
//     desktop auto-connect set)
// The settings text "TCP" (any case) fixes mode 4 and switches detection
// off. A serial port is the active driver's (a subkey of "Drivers\Active"
// whose "Key" is the driver's key); a peer on the network modes is the
// desktop, "dtpt_peer" (mode 3) or "ppp_peer" (mode 4), at the port text.
//
// While open, a monitor thread follows the terminal's notifications of the
// USB link (net connect and disconnect, RNDIS function detected, RS-232
// detected; platform/UsbLink.h raises them) and rebuilds or reopens the
// inner device when the attachment changes; a network-mode receive waits
// while no USB network adapter is up.
//
// Threads: the listener receives, connection threads send and the monitor
// replaces the inner device. Each call works on its own reference to the
// inner device, and a replacement closes the old one first, so a receive
// blocked in it returns; the old device lives until that call lets it go.
#pragma once

#include "links/TDevice.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace VekAgent {

class TDeviceUSB : public TDevice {
public:
    class TTargetUSB;

    enum TMode : int32_t {
        kModeNone = 0,
        kModeBuiltInSerial = 1,
        kModeSerialFunction = 2,
        kModeRndis = 3,
        kModeNetwork = 4,
    };

    TDeviceUSB(std::wstring_view name, std::wstring_view settings);
    ~TDeviceUSB() override;

    // A TTargetUSB wrapping the inner device's target for "dtpt_peer:" (mode
    // 3) or "ppp_peer:" (mode 4) followed by address, or by the port text the
    // device was opened with when address is null; none inside without an
    // inner device.
    [[nodiscard]] std::unique_ptr<TTarget> CreateTarget(
        const wchar_t* address, const wchar_t* localAddress) override;
    // The other is a TDeviceUSB of an equal name in the same mode.
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    // First open: keeps the port text, starts the monitor, detects the mode
    // and makes the inner device. Then opens the inner device with the port
    // text when it is not open. True once opened, even without an inner
    // device or when it failed to open.
    bool Open(const wchar_t* portText) override;
    // Stops the monitor and ends the inner device. Always true.
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override;
    // The inner device's receive. It first waits while there is no inner
    // device (until an attachment makes one) and, in mode 4, while no USB
    // network adapter is up; -1 once this device is closed. An inner device
    // that fails is closed and opened again by the next receive; meanwhile
    // the receive answers 0 once the attachment changed or after a pause, so
    // the listener reads on while the link comes back, without spinning.
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // The inner device's send; -1 without one.
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    // The attachment changed: code 0 net connect, 1 net disconnect, 2 RNDIS
    // function detected (these only when the adapter's presence changed), 3
    // RS-232 detected or any error code (always). Detects the mode again,
    // replaces the inner device when it changed, opens it, and tells it the
    // network went down (10050).
    void OnError(int32_t code) override;
    // Open, and other is a USB device, or a UDP device on the same port as
    // this device's port text (both read as numbers, non-zero).
    [[nodiscard]] bool Conflicts(const TDevice& other, const wchar_t* localPort) const override;

    [[nodiscard]] int32_t GetMode() const;
    // The inner device (null when there is none).
    [[nodiscard]] std::shared_ptr<TDevice> GetInnerDevice() const;

    // The mode the registry and the adapter table tell now.
    [[nodiscard]] static int32_t DetectMode();
    // A USB network adapter is in the adapter table.
    [[nodiscard]] static bool IsUsbAdapterPresent();
    // The port of the active driver the mode names; empty when none.
    [[nodiscard]] static std::wstring FindSerialPort(int32_t mode);

private:
    class TMonitor;

    [[nodiscard]] std::shared_ptr<TDevice> MakeInnerDevice(int32_t mode) const;
    // The forwarded call's target: a TTargetUSB's inner target, made afresh
    // when it does not suit the current mode; any other target as it is.
    TTarget* ConvertTarget(TTarget* target, int32_t mode, const std::shared_ptr<TDevice>& inner);
    // Replaces the inner device by none (while closing) or one for mode.
    void ReplaceInnerDevice(int32_t mode, bool make);

    const bool m_detect;
    mutable std::mutex m_lock; // guards the fields below
    std::condition_variable m_changed; // presence, mode or the open state changed
    std::shared_ptr<TDevice> m_inner;
    std::wstring m_portText;
    bool m_opened = false;
    bool m_present = false; // a USB network adapter is up
    int32_t m_mode = kModeNone;
    std::unique_ptr<TMonitor> m_monitor;
};

// A peer on the USB device: the inner device's target. Used by one thread at
// a time (see TDevice::TTarget).
class TDeviceUSB::TTargetUSB : public TDevice::TTarget {
public:
    explicit TTargetUSB(std::unique_ptr<TTarget> inner)
        : m_inner(std::move(inner))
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

} // namespace VekAgent
