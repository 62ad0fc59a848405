// The infrared port driven as a raw serial line (device type 3): a serial
// line on the port the registry gives for the infrared driver
// (FindIrDAComPort), in infrared mode exactly while it is active.
//
// The simulated terminal's infrared port is an ordinary serial port of the
// port table (a line to a peer of the tester's: platform/terminal/
// SimulatedLine.h); switching it to infrared mode changes nothing on it.
//
// Owned by the communication thread like every link device.
#pragma once

#include "comms/TDevSerialLine.h"

#include <string>

class TDeviceRawIR : public TDevSerialLine {
public:
    TDeviceRawIR();

    bool Activate() override;
    bool Deactivate() override;

    // "COM%d:" of HKEY_LOCAL_MACHINE "Comm\IrDA" "Port", else of the "Port"
    // of the driver that "Comm\IrDA\Linkage" "Bind" names first; false and
    // an empty name when neither is there (Activate then finds no port).
    static bool FindIrDAComPort(std::wstring& portName);

    [[nodiscard]] bool IsInInfraredMode() const { return m_infrared; }

private:
    bool m_infrared = false;
};
