// A serial line over the Bluetooth library's virtual COM port (device type
// 4, "BTVCOMM"): the link to the one remote device the library connects to.
//
// With the Bluetooth library loaded (the script's ZCE|BT), the device takes
// the library's default remote address at construction, and parameter 1 of
// its entry sets the address. Activate makes the link (VEKBT_Connect; a
// refusal is a busy device, kind 0 with error -1), takes the library's port
// name and opens that port as a serial line; Deactivate closes the port and
// ends the library's link (VEKBT_Uninit). The line settings stay at their
// defaults. Without the library the device is a plain serial line on
// "COM1:".
//
// Owned by the communication thread like every link device; the main
// window's Bluetooth close (TCommThread::CloseBluetoothLink) serialises with
// it through the device's lock.
#pragma once

#include "comms/TDevSerialLine.h"

#include <memory>

class CVekBaseBluetooth;

class TDevBluetooth : public TDevSerialLine {
public:
    // bluetooth: the wrapper of the loaded library; null when none is.
    explicit TDevBluetooth(std::shared_ptr<CVekBaseBluetooth> bluetooth);
    ~TDevBluetooth() override;

    bool Activate() override;
    bool Deactivate() override;
    [[nodiscard]] std::wstring GetTypeName() const override { return L"BTVCOMM"; }
    // Index 1: the remote device's address; the rest is ignored.
    void SetParam(uint32_t index, std::string_view text) override;

private:
    std::shared_ptr<CVekBaseBluetooth> m_bluetooth;
};
