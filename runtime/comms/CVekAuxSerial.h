// A serial port that a script drives as an auxiliary device: the base of
// the Bluetooth serial device (the line settings stay at their defaults:
// 115200 bits per second, 8 data bits, no parity, one stop bit, no
// handshake). Mode 2: pending input is dropped when a receive buffer is
// detached (after a read).
//
// Reads hand out what is left of the last 128-byte read first, then wait up
// to their time-out (on the one clock; -1 no limit) for the port's bytes,
// looking at Abort between short waits; a failed read or write closes the
// device.
//
// Owned by the auxiliary-device list; interpreter thread. Abort from any
// thread.
#pragma once

#include "comms/CVekAuxDevice.h"

#include "platform/SerialPort.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class CVekAuxSerial : public CVekAuxDevice {
public:
    ~CVekAuxSerial() override;

    bool Open() override;
    bool Close() override;
    bool Write(std::span<const uint8_t> data) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) override;
    bool Flush() override;
    void Abort() override { m_abort.store(true); }
    void DropBuffer() override;

    [[nodiscard]] const std::wstring& GetPortName() const { return m_portName; }

protected:
    CVekAuxSerial(std::wstring_view name, std::wstring_view type, std::wstring_view settings, std::wstring_view portName);
    void SetPortName(std::wstring_view portName) { m_portName = portName; }
    // Opens the port; false when it cannot be had.
    bool OpenPort();
    void ClosePort();
    [[nodiscard]] bool HasPort() const { return m_port != nullptr; }
    // Whether the link under the port went (a read waiting for bytes then
    // fails); a plain port never loses it.
    [[nodiscard]] virtual bool IsLinkLost() const { return false; }

private:
    // The longest single wait of a read; an abort is looked at between two.
    static constexpr int kReadSliceMs = 20;

    std::wstring m_portName;
    std::unique_ptr<Platform::SerialPort> m_port;
    std::array<uint8_t, 128> m_pending {};
    size_t m_pendingFill = 0;
    size_t m_pendingAt = 0;
    std::atomic<bool> m_abort { false };
};
