// The USB cable's serial port as a serial line (device type 11): the port
// that the active USB serial driver offers (FindUsbSerialPort), "COM3:" when
// none is active.
//
// Activate refuses (busy, kind 0) while the desktop link connects on the
// cable by itself (HKEY_CURRENT_USER "ControlPanel\Comm" "AutoCnct" not 0),
// since the port then belongs to it; a write to a stalled cable ends after
// 2 ms per byte plus 500 ms.
//
// IsOpen is the carrier test: an open device whose line has no carrier (the
// cable pulled, the desktop gone) reports false and sets its port up again
// (closed, a second on the clock, opened), so that the next link finds it
// ready when the cable is back. The main window's timer may run the test
// from the user-interface thread.
//
// Owned by the communication thread like every link device.
#pragma once

#include "comms/TDevSerialLine.h"

#include <string>

class TDevSerialLineUSB : public TDevSerialLine {
public:
    static constexpr uint32_t kWriteConstantMs = 500;
    static constexpr uint32_t kReopenPauseMs = 1000;

    TDevSerialLineUSB();

    bool Activate() override;
    [[nodiscard]] bool IsOpen() override;

    // The "Name" of the first entry under HKEY_LOCAL_MACHINE "Drivers\Active"
    // whose "Key" names a USB serial driver ("\USB" or "\SERIALUSB", case
    // ignored) and whose name holds "COM"; false and "COM3:" without one.
    static bool FindUsbSerialPort(std::wstring& portName);
};
