// Serial ports of the terminal, over Linux ttys (termios).
//
// A port is opened by its terminal name ("COM1:"); the registry's port table
// (HKEY_LOCAL_MACHINE\Platform\SerialPorts, one text value per port name,
// case ignored, holding the host device such as "/dev/ttyUSB0") says which
// host device stands for it. A name the table does not hold is not found (2).
// A pseudo-terminal is a valid port: modem-status queries that it refuses
// mean "no lines".
//
// Reads follow the terminal's interval time-out: a read waits without limit
// for its first byte, then takes bytes until the line is quiet for the
// interval (or the buffer is full). Writes follow the terminal's write
// time-outs: a write of n bytes waits while the line is full for at most
// n times the per-byte value plus the constant (on the one clock), then
// answers what went, which is fewer bytes than asked for; a port starts
// with none (both 0), and then writes wait until every byte is queued.
//
// Cancellation: Cancel() wakes every blocked read and write and fails every
// later one with Cancelled (995), from any thread; the descriptor is closed
// by the destructor only, once the threads using the port let it go.
//
// Thread use: one thread reads and one thread writes at a time; Cancel and
// the queries from any thread.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// The registry key (under HKEY_LOCAL_MACHINE) of the port table.
inline constexpr wchar_t kSerialPortTableKey[] = L"Platform\\SerialPorts";

// The line settings of a port, in the terminal's terms.
struct SerialSettings {
    uint32_t BaudRate = 115200;
    uint8_t DataBits = 8; // 5..8
    uint8_t Parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t StopBits = 0; // 0 one, 1 one and a half (taken as two), 2 two
    bool CtsFlow = false; // hardware flow control (RTS/CTS)
    bool DsrFlow = false;
    uint32_t DtrControl = 1; // 0 off, 1 on, 2 handshake
    bool DsrSensitivity = false;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
};

// The bound of a write: PerByteMs for each byte asked for, plus ConstantMs.
// Both 0: no bound.
struct SerialWriteTimeouts {
    uint32_t PerByteMs = 0;
    uint32_t ConstantMs = 0;
};

// Modem-status bits, the terminal's numbers.
inline constexpr uint32_t kModemCts = 0x10;
inline constexpr uint32_t kModemDsr = 0x20;
inline constexpr uint32_t kModemRing = 0x40;
inline constexpr uint32_t kModemCarrier = 0x80;

class SerialPort {
public:
    // The port of that terminal name, through the port table.
    [[nodiscard]] static Result<std::unique_ptr<SerialPort>> Open(std::wstring_view portName);
    // The host device itself (the port table's value).
    [[nodiscard]] static Result<std::unique_ptr<SerialPort>> OpenHostDevice(const std::string& path);

    // A pseudo-terminal pair: Master is the far end of a line whose near end
    // is the tty at SlavePath (what a port table entry names). The master
    // keeps the near end open as well, so the line never hangs up while the
    // port is opened and closed; the line starts raw.
    struct PseudoTerminal {
        std::unique_ptr<SerialPort> Master;
        std::string SlavePath;
    };
    [[nodiscard]] static Result<PseudoTerminal> OpenPseudoTerminal();

    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Raw line with these settings.
    Status Configure(const SerialSettings& settings);
    // The quiet time that ends a read once a byte has come (0: a read ends
    // with what the first wake-up brought).
    void SetReadIntervalMs(uint32_t ms) { m_readIntervalMs.store(ms); }

    // At least one byte (waits without limit), then more until the line is
    // quiet for the interval or length bytes came. 0 only for length 0.
    [[nodiscard]] Result<size_t> Read(void* data, size_t length);
    // True once a read would find bytes (or the line failed) within timeoutMs
    // of real time (-1: no limit); false on time-out; Cancelled once cancelled.
    [[nodiscard]] Result<bool> WaitReadable(int timeoutMs) const;
    // What is queued, without waiting (0 when nothing is).
    [[nodiscard]] Result<size_t> ReadQueued(void* data, size_t length);
    [[nodiscard]] Result<size_t> GetQueuedBytes() const;
    // Every byte, waiting while the line is full; once the write time-out
    // has passed, what went so far (possibly 0 bytes).
    [[nodiscard]] Result<size_t> Write(const void* data, size_t length);
    void SetWriteTimeouts(const SerialWriteTimeouts& timeouts);
    [[nodiscard]] SerialWriteTimeouts GetWriteTimeouts() const;

    // The far end of a pseudo-terminal made here: waits up to timeoutMs of
    // real time until the near end has read what was written (closing the
    // far end drops what the near end has not read yet). Answers at once for
    // other ports.
    void WaitUntilTaken(int timeoutMs) const;

    // The modem-status bits; 0 where the line has none (a pseudo-terminal
    // whose far end tells none).
    [[nodiscard]] uint32_t GetModemStatus() const;
    // The far end of a pseudo-terminal made here stands in for a modem: the
    // modem-status bits its near end reports from now on, in this process
    // and, through the run folder, in the terminal's other processes (until
    // the far end is closed).
    void SetNearEndModemStatus(uint32_t bits);
    Status SetDtr(bool on);

    void Cancel();
    [[nodiscard]] bool IsCancelled() const { return m_cancelled.load(); }
    // Waits up to timeoutMs of real time; true once the port is cancelled.
    [[nodiscard]] bool WaitForCancel(int timeoutMs) const;

private:
    SerialPort(int descriptor, int cancelEvent, int keptNearEnd);
    enum class WaitFor { Read, Write };
    // Ready, Cancelled, or TimedOut after timeoutMs (-1: no limit).
    Status Wait(WaitFor what, int timeoutMs) const;

    int m_descriptor = -1; // non-blocking
    int m_cancelEvent = -1; // eventfd, readable once cancelled
    int m_keptNearEnd = -1; // a master's own descriptor of its near end
    std::atomic<uint32_t> m_readIntervalMs { 0 };
    std::atomic<uint32_t> m_writePerByteMs { 0 };
    std::atomic<uint32_t> m_writeConstantMs { 0 };
    std::atomic<bool> m_cancelled { false };
};

} // namespace Platform
