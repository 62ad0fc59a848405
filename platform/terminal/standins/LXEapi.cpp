// Stand-in for one maker's identity library ("LXEapi.dll"): the unit's
// identifier as 8-bit text; non-zero answers success.
#include "StandIn.h"
#include "platform/terminal/TerminalProfile.h"

#include <cstring>

STANDIN_EXPORT int32_t LXEInfoGetUUID(char* text, uint32_t size)
{
    std::string serial = Platform::TerminalProfile::Load().MakerSerial;
    if (serial.empty() || !text || serial.size() + 1 > size)
        return 0;
    std::memcpy(text, serial.c_str(), serial.size() + 1);
    return 1;
}
