/*
 * Gives the input controls one process-wide object for the scanner, the RFID reader and the soft
 * input panel. Each call looks up the process's device wrappers anew and does nothing when there
 * are none or the device is absent.
 */
#include "display/DisplayInputDevices.h"

#include "input/CVekDeviceWrappers.h"
#include "input/SoftInputPanel.h"

namespace {

class TerminalInputDevices final : public IVekInputDevices {
public:
    void TriggerScanner(int stop) override
    {
        if (auto scanner = Devices() != nullptr ? Devices()->GetScanner() : nullptr)
            (void)scanner->Trigger(stop);
    }
    void ScannerKeyUp(uint32_t key) override
    {
        if (auto scanner = Devices() != nullptr ? Devices()->GetScanner() : nullptr)
            (void)scanner->OnKeyUp(key, 0, 0);
    }
    void CancelReads() override
    {
        CVekDeviceWrappers* devices = Devices();
        if (devices == nullptr)
            return;
        if (auto scanner = devices->GetScanner())
            (void)scanner->CancelRead();
        if (auto rfid = devices->GetRfid())
            (void)rfid->CancelRead();
    }
    void SelectInputMethod(int32_t method) override { (void)::SelectInputMethod(method); }

private:
    static CVekDeviceWrappers* Devices() { return CVekDeviceWrappers::GetForProcess(); }
};

} // namespace

IVekInputDevices& GetInputDevices()
{
    // This is a function-local static, so it is made on the first call and every later call hands
    // back the same object.
    static TerminalInputDevices devices;
    return devices;
}
