// Stand-in for one maker's device library ("dl_api.dll"): the serial number
// and the device name (the OEM text); non-zero answers success.
#include "MakerIdentity.h"
#include "StandIn.h"

STANDIN_EXPORT int32_t DLDEVICE_GetSerialNumber(wchar_t* text, uint32_t size)
{
    return StandIn::CopyMakerSerial(text, size) ? 1 : 0;
}

STANDIN_EXPORT int32_t DLDEVICE_GetName(wchar_t* text, uint32_t size)
{
    return StandIn::CopyMakerText(Platform::TerminalProfile::Load().OemText, text, size) ? 1 : 0;
}
