// A serial line as a link device: the port the configured device entry
// names ("COM1:"), through the terminal's port table. The parameter text
// "baud;data bits;parity;stop bits;flow" sets the line: baud 1200 to 115200
// (default 115200), data bits "7" or "8" (8), parity "N", "E" or "O" by its
// first character (none), stop bits "1" or "2" (1), flow control "N", "H"
// (hardware) or "S" (software) by its first character (none); a value that
// is not accepted leaves the setting as it was. Settings given while the
// port is open reach it at once, otherwise at the next Activate.
//
// Activate opens the port (a port that cannot be had is busy: kind 0);
// Deactivate closes it. Reads never wait: they hand out one byte at a time
// of what the line has already delivered; WaitForInput waits on the line.
// A write to a line that does not take its bytes ends after 2 ms per byte
// plus 10 s, as a lost link (kind 1). Both exchanges use the one line.
//
// Owned by the communication thread; used by one thread at a time, under the
// device's own lock. Interrupt (any thread) cancels the port without that
// lock, which a write or a wait may hold.
#pragma once

#include "comms/TDevice.h"

#include "platform/SerialPort.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

class TDevSerialLine : public TDevice {
public:
    explicit TDevSerialLine(std::wstring_view portName);
    ~TDevSerialLine() override;

    void Write(const uint8_t* data, uint32_t length) override;
    // One byte at most per call, whatever the capacity.
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    bool Activate() override;
    bool Deactivate() override;
    void PurgeFromHost() override { PurgeInput(); }
    void PurgeFromPeer() override { PurgeInput(); }
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"SerialLine"; }
    void SetParam(uint32_t index, std::string_view text) override;
    [[nodiscard]] uint32_t MapError(uint32_t systemError) const override;
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;
    void Interrupt() override;

    // The bound of a write: per byte asked for, and once.
    static constexpr uint32_t kWritePerByteMs = 2;
    static constexpr uint32_t kWriteConstantMs = 10000;

    // Drops what the line and the receive buffer hold.
    void PurgeInput();

    [[nodiscard]] const std::wstring& GetPortName() const { return m_portName; }
    [[nodiscard]] const Platform::SerialSettings& GetSettings() const { return m_settings; }

protected:
    // The port to open at the next Activate (up to 15 characters).
    void SetPortName(std::wstring_view portName);
    // The device's lock, held by the subclasses around what they add to
    // Activate and Deactivate (not recursive: not around the base's calls).
    std::mutex& GetLock() { return m_lock; }
    // The open port (null while not active); under GetLock.
    [[nodiscard]] Platform::SerialPort* GetPort() { return m_port.get(); }

private:
    // Under m_lock.
    void ApplySettings();
    // Makes port the device's (none: closes it); under m_lock.
    void SetPort(std::unique_ptr<Platform::SerialPort> port);

    std::mutex m_lock;
    std::wstring m_portName;
    Platform::SerialSettings m_settings;
    std::mutex m_portLock; // guards m_port's changes against Interrupt; taken inside m_lock
    std::unique_ptr<Platform::SerialPort> m_port; // while active
    std::array<uint8_t, 256> m_buffer {};
    uint32_t m_fill = 0;
    uint32_t m_position = 0;
};
