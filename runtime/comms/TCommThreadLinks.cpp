// The communication thread's use of the terminal's shared link hardware:
// the serial-family link devices (infrared, Bluetooth, USB cable, the scan
// service), the Bluetooth close of the main window, the internal modem's
// port and the hand-over of the infrared port between the scanner and the
// infrared link devices on the two terminals whose scanner shares it.
#include "comms/TCommThread.h"

#include "comms/TDevBluetooth.h"
#include "comms/TDevIrCOMM.h"
#include "comms/TDevSerialLine.h"
#include "comms/TDevSerialLineUSB.h"
#include "comms/TDeviceIrLPT.h"
#include "comms/TDeviceRawIR.h"
#include "comms/TOrvane.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/terminal/IrDAStack.h"

namespace {

constexpr uint32_t kReleaseIrDAWaitMs = 3000;
constexpr uint32_t kReopenIrCOMMWaitMs = 250;

// The terminals whose scanner and infrared port are one piece of hardware.
bool SharesInfraredWithScanner(std::wstring_view platform)
{
    return platform == L"PDT8100 Platform by Symbol" || platform == L"PPT2800 Platform by Symbol";
}

} // namespace

std::unique_ptr<TDevice> TCommThread::MakeTerminalLinkDevice(uint32_t type, const TDeviceEntry* entry) const
{
    switch (type) {
    case kDeviceSerial:
        return std::make_unique<TDevSerialLine>(entry != nullptr ? std::wstring_view(entry->Port) : L"COM1:");
    case kDeviceIrCOMM:
        DisableScannerOnSymbolIr();
        return std::make_unique<TDevIrCOMM>();
    case kDeviceIrLPT:
        DisableScannerOnSymbolIr();
        return std::make_unique<TDeviceIrLPT>();
    case kDeviceRawIR:
        DisableScannerOnSymbolIr();
        return std::make_unique<TDeviceRawIR>();
    case kDeviceBluetooth:
        return std::make_unique<TDevBluetooth>(m_hooks.GetBluetooth ? m_hooks.GetBluetooth() : nullptr);
    case kDeviceSerialUSB:
        return std::make_unique<TDevSerialLineUSB>();
    case kDeviceRawScan:
        return std::make_unique<TOrvaneRaw>(m_hooks.GetAgentCtrl);
    case kDeviceScanService:
        return std::make_unique<TOrvaneScan>(m_hooks.GetAgentCtrl);
    default:
        throw TXCeptNetwork(6, 0, L"TCommThread", __LINE__);
    }
}

std::shared_ptr<TDevice> TCommThread::TakeLinkDevice(uint32_t type, const TDeviceEntry* entry)
{
    if (type != kDeviceBluetooth)
        return MakeDevice(type, entry);
    if (!m_bluetoothConnection)
        m_bluetoothConnection = MakeDevice(type, entry);
    return m_bluetoothConnection;
}

void TCommThread::CloseBluetoothLink()
{
    std::lock_guard lock(m_runLock);
    if (m_running || !m_linkDevice || m_linkDevice->GetTypeName() != L"BTVCOMM")
        return;
    m_linkDevice->Close();
    m_linkDevice->Deactivate();
}

std::wstring TCommThread::GetInternalModemName() const
{
    return m_hooks.GetInternalModem ? m_hooks.GetInternalModem() : std::wstring();
}

void TCommThread::DisableScannerOnSymbolIr() const
{
    if (m_hooks.GetPlatformName && SharesInfraredWithScanner(m_hooks.GetPlatformName()) && m_hooks.DisableScanner)
        m_hooks.DisableScanner();
}

void TCommThread::ReleaseIrDALink()
{
    if (!m_hooks.GetPlatformName || !SharesInfraredWithScanner(m_hooks.GetPlatformName()))
        return;
    {
        std::lock_guard lock(m_runLock);
        if (!m_linkDevice)
            return;
        const std::wstring type = m_linkDevice->GetTypeName();
        if (type != L"IrCOMM" && type != L"IrLPT")
            return;
    }
    CloseLink(1);
    Platform::Sleep(kReleaseIrDAWaitMs);
}

void TCommThread::ReopenIrCOMMLink()
{
    // The device lock keeps the link device from being replaced meanwhile;
    // the IrCOMM device's own lock keeps the communication thread out of it
    // between the two steps.
    std::lock_guard deviceLock(m_deviceLock);
    auto* device = dynamic_cast<TDevIrCOMM*>(m_linkDevice.get());
    if (device == nullptr || !device->IsActive())
        return;
    std::lock_guard lock(device->GetLock());
    device->Deactivate();
    Platform::Sleep(kReopenIrCOMMWaitMs);
    try {
        device->Activate();
    } catch (const TException&) {
        // Left inactive: the next link opened on it activates it again.
    }
}
