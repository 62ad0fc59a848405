// A session with the terminal's ADC scanning service, the base of the ADC
// devices. The service is bound by name ("adcsvcapi.dll", ADCAPI_Open and
// ADCAPI_Close) when the device opens; without it the open fails. Before
// the session, open takes the scan service back from Bluetooth (the shell's
// switch, shell/PlatformFunctions.h; a change is given 10 s on the one clock
// to settle).
//
// Owned by the auxiliary-device list; also made for a moment by
// ReleaseForType as the agent's stand-in. Interpreter thread.
#pragma once

#include "comms/CVekAuxDevice.h"

#include "platform/Library.h"

class CVekAuxADC : public CVekAuxDevice {
public:
    CVekAuxADC(std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    ~CVekAuxADC() override;

    bool Open() override;
    bool Close() override;
    void ReleaseFor(CVekAuxDevice& other) override;
    [[nodiscard]] bool SharesScanHardware() const override { return true; }

protected:
    [[nodiscard]] uint32_t GetSession() const { return m_session; }
    [[nodiscard]] const Platform::Library& GetService() const { return m_service; }

private:
    Platform::Library m_service;
    uint32_t m_session = 0; // 0: none
};
