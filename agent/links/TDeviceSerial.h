// The serial device: host frames over a COM port (a cradle's line, a USB
// serial function, a Bluetooth virtual port). Its receive cuts the byte
// stream into whole protocol-3.1 frames and hands over one per call,
// keeping what follows for the next call. Noise between frames, a frame cut
// short by a new STX and a frame longer than the largest one are skipped:
// the device finds the next frame instead of giving up on the line.
//
// Settings text: up to five fields separated by ";": baud (110 ... 256000),
// data bits (4..8), parity letter (N O E M S), stop bits (1, 1.5 or 1,5, 2)
// and flow letter (H hardware, N none). An empty, missing or unknown field
// keeps its default: 115200;8;N;1;N.
//
// Writes are bounded by the line's speed: each byte may take its time on
// the line plus 1 ms, and a write 10 ms more. A send goes on while its
// writes move bytes; a write that moves none right after one that did is
// tried once more 10 ms later. A port whose line went away (its host device unplugged) is opened
// again by its name every 10 ms until it comes back or the device is
// closed.
//
// Threads: the listener receives (the frame state is its own) while
// connections send; Close from any thread cancels a blocked receive or send
// and ends a send's wait for the port, and the port lives until its last
// user lets it go.
#pragma once

#include "links/TDevice.h"
#include "links/TFrameAssembler.h"

#include "platform/SerialPort.h"

#include <deque>
#include <mutex>
#include <vector>

namespace VekAgent {

class TDeviceSerial : public TDevice {
public:
    // The longest frame the device hands over: a data block of 4096 bytes,
    // escaped in the worst case.
    static constexpr size_t kLongestFrame = 2 * 4096 + 21;

    // portName: "COM1" gets its ":" ("COM1:"); settings may be null.
    TDeviceSerial(std::wstring_view name, std::wstring_view portName, const wchar_t* settings);
    ~TDeviceSerial() override;

    // A serial line has one peer: no target.
    [[nodiscard]] std::unique_ptr<TTarget> CreateTarget(const wchar_t*, const wchar_t*) override;
    // The other is a TDeviceSerial with an equal name (both named) or else an
    // equal port name, in the same open state.
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    // Opens the port with the device's settings (the text is not read: the
    // settings were fixed at construction).
    bool Open(const wchar_t* settings = nullptr) override;
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override;
    // One whole frame (STX to its last CRC character); -1 when the port is
    // closed or the line fails.
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // What is queued, without waiting (0 when nothing is).
    int32_t Read(uint8_t* buffer, size_t size) override;
    // Every byte of data, or -1 (the line stalled, failed, or the device
    // was closed).
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    // 2 carrier detected, else 1 DSR on while DSR flow control is set, else 0.
    [[nodiscard]] int32_t GetLineStatus() override;

    [[nodiscard]] const std::wstring& GetPortName() const { return m_portName; }
    [[nodiscard]] const Platform::SerialSettings& GetSettings() const { return m_settings; }
    // The settings as "baud;bits;parity;stop.flow", for instance
    // "115200;8;N;1.N" or "9600;7;E;1.5.H".
    [[nodiscard]] std::wstring Describe() const;
    // Drops DTR for 10 ms when DTR is a handshake line; true when done (or
    // nothing to do).
    bool PulseDtr();

    // The wait before a write is tried again.
    static constexpr int kRetryWaitMs = 10;

protected:
    // A device that learns its port only when its link is made (a Bluetooth
    // virtual port) names it while the port is closed.
    void SetPortName(std::wstring_view portName);

private:
    [[nodiscard]] std::shared_ptr<Platform::SerialPort> GetPort() const;
    // Settings, read interval and write bound of a port just opened.
    void Prepare(Platform::SerialPort& port) const;
    // The device's port after gone failed as a line that went away: a port
    // opened again by name when the line is back (else gone itself), or
    // null once the device is closed.
    [[nodiscard]] std::shared_ptr<Platform::SerialPort> Reopen(
        const std::shared_ptr<Platform::SerialPort>& gone);

    std::wstring m_portName;
    Platform::SerialSettings m_settings;
    mutable std::mutex m_lock; // guards m_port
    std::shared_ptr<Platform::SerialPort> m_port; // null: closed
    // Receive's own state (the listener thread).
    TFrameAssembler m_assembler { kLongestFrame };
    std::deque<std::vector<uint8_t>> m_frames; // whole frames not handed over yet
};

} // namespace VekAgent
