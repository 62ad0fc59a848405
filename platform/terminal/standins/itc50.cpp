// Stand-in for one maker's identity library ("itc50.dll"): the serial number;
// 0 or more answers success, a negative value failure.
#include "MakerIdentity.h"
#include "StandIn.h"

STANDIN_EXPORT int32_t ITCGetSerialNumber(wchar_t* text, uint32_t size)
{
    return StandIn::CopyMakerSerial(text, size) ? 0 : -1;
}
