// The infrared printer link (device type 2): an IrDA socket in IrLPT mode to
// the printer service of the first infrared device in range.
//
// Open discovers the device, asks its attribute table for the printer
// service's selector ("IrLPT", "IrDA:IrLMP:LsapSel"), connects to
// "LSAP-SEL<n>" and reads the send unit; writes go out in pieces of at most
// that unit. Open on the same name keeps a connection that is still alive
// (answers 0) and replaces a dead one. Failures: no device in range, or a
// printer without the selector: kind 2 with error 0; a selector that is not
// an integer: kind 6 with error 0; socket errors as MapError gives them.
//
// States: created closed -> Open connects -> Write/Read -> Close. The
// destructor closes an open device. Communication thread only (no lock).
#pragma once

#include "comms/TDeviceIrDA.h"

class TDeviceIrLPT : public TDeviceIrDA {
public:
    TDeviceIrLPT() = default;

    int32_t Open(std::wstring_view address, const std::wstring_view* option) override;
    void Write(const uint8_t* data, uint32_t length) override;
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"IrLPT"; }

private:
    // Open on this name and the peer has not ended the connection.
    [[nodiscard]] bool IsAlive(std::wstring_view address);
    [[noreturn]] void FailOpen(uint32_t kind, uint32_t systemError, int32_t line);
};
