// The scan service's raw channel as a script's device (any type beginning
// "COM"): bytes to and from the host side of a cradle or a Bluetooth
// scanner base. Settings: the baud rate (600 ... 115200, a rate the service
// has no code for keeps 115200), three unused fields, a fourth unused one,
// then the mode digit "0" to "3" (default 2) in the sixth field, where the
// serial device has it; another mode leaves the device invalid. Modes 1 and
// 3 drop pending input when a receive buffer is attached (before a read),
// modes 2 and 3 when it is detached (after a read).
//
// Open sets the channel up for raw bytes (comms/AdcRawChannel.h); a set-up
// that fails closes the device again. Close gives the service's mode
// attribute its former value back. A write needs the service's connection
// to a host side; a -10 answer sets the channel up again and sends once
// more. A read hands out what is left of the last 128-byte record first,
// then waits up to its time-out (on the one clock; -1 no limit) for the
// next, looking at Abort and at the connection between short waits: a
// cradle that goes away fails a waiting read.
//
// Owned by the auxiliary-device list; interpreter thread. Abort from any
// thread.
#pragma once

#include "comms/CVekAuxADC.h"

#include <array>
#include <atomic>
#include <cstdint>

class CVekAuxADCRaw : public CVekAuxADC {
public:
    CVekAuxADCRaw(std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    ~CVekAuxADCRaw() override;

    bool Open() override;
    bool Close() override;
    bool Write(std::span<const uint8_t> data) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) override;
    bool Flush() override;
    void Abort() override { m_abort.store(true); }
    bool SetBuffer(std::span<uint8_t> buffer) override;
    void DropBuffer() override;

    [[nodiscard]] uint8_t GetBaudCode() const { return m_baudCode; }
    [[nodiscard]] int GetMode() const { return m_mode; }

private:
    // The longest single wait of a read for the service; an abort and the
    // connection are looked at between two.
    static constexpr int32_t kReadSliceMs = 20;

    // One record from the channel into the pending bytes, set up again
    // and read once more on -10: the service's result.
    int32_t ReadRecord(int32_t timeoutMs);

    uint8_t m_baudCode = 10;
    uint8_t m_savedMode = 18; // the service's mode attribute as the set-up found it
    int m_mode = 2;
    std::array<uint8_t, 128> m_pending {};
    uint32_t m_pendingFill = 0;
    uint32_t m_pendingAt = 0;
    std::atomic<bool> m_abort { false };
};
