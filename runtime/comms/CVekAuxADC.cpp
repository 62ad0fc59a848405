/*
 * Opens a session with the ADC scanning service. Open asks the agent to listen for ADC, lets every
 * other open device release itself for this one, moves the scan service off Bluetooth, loads the
 * service library once, and starts a session before deferring to the base Open. Close ends an
 * active session and defers to the base. ReleaseFor closes this device when the other device also
 * uses the scan hardware.
 */
#include "comms/CVekAuxADC.h"

#include "comms/CVekAuxDeviceList.h"
#include "comms/IVekCommunicationManager.h"
#include "shell/PlatformFunctions.h"

#include <cstdint>

namespace {

using AdcOpen = uint32_t (*)(uint32_t mode, const char* clientName);
using AdcClose = int32_t (*)(uint32_t handle);

constexpr uint32_t kOpenMode = 4;
constexpr int kScanServiceToAdc = 0;

} // namespace

CVekAuxADC::CVekAuxADC(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
    : CVekAuxDevice(name, type, settings)
{
}

CVekAuxADC::~CVekAuxADC()
{
    CVekAuxADC::Close();
}

bool CVekAuxADC::Open()
{
    // An open device is not reopened, so a second Open skips both the release and a new session.
    if (m_active)
        return true;
    if (m_owner != nullptr) {
        // The agent gives the service up; its answer changes nothing here.
        if (IVekCommunicationManager* agent = m_owner->GetAgentCtrl())
            (void)agent->Listen(L"ADC");
        for (CVekAuxDevice* device : m_owner->GetOpenDevices()) {
            if (device != this)
                device->ReleaseFor(*this);
        }
    }
    // The scan service leaves Bluetooth (a change is given 10 s to settle);
    // the session below tells whether the service can be had.
    (void)SetBluetoothScanService(kScanServiceToAdc);
    if (!m_service.IsLoaded()) {
        // Close does not unload the library, so it is loaded only on the first Open.
        Platform::Result<Platform::Library> loaded = Platform::Library::Load(L"adcsvcapi.dll");
        if (!loaded)
            return false;
        m_service = std::move(loaded.Value());
    }
    Platform::Result<void*> open = m_service.GetFunction("ADCAPI_Open");
    if (!open)
        return false;
    m_session = reinterpret_cast<AdcOpen>(open.Value())(kOpenMode, "VEKAuxADC");
    // A zero handle means no session, and the device stays closed.
    if (m_session == 0)
        return false;
    return CVekAuxDevice::Open();
}

bool CVekAuxADC::Close()
{
    if (m_active && m_session != 0) {
        Platform::Result<void*> close = m_service.GetFunction("ADCAPI_Close");
        if (close)
            (void)reinterpret_cast<AdcClose>(close.Value())(m_session);
        m_session = 0;
    }
    return CVekAuxDevice::Close();
}

void CVekAuxADC::ReleaseFor(CVekAuxDevice& other)
{
    if (m_active && other.SharesScanHardware())
        Close();
}
