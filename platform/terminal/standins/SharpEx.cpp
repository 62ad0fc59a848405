// Stand-in for one maker's identity library ("SharpEx.dll"): the device
// serial; non-zero answers success.
#include "MakerIdentity.h"
#include "StandIn.h"

STANDIN_EXPORT int32_t GetDeviceSerial(wchar_t* text, uint32_t size)
{
    return StandIn::CopyMakerSerial(text, size) ? 1 : 0;
}
