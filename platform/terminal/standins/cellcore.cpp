// Stand-in for the terminal's cellular core library ("cellcore.dll"): the
// general information of the cellular line (line handle 2 of the telephony in
// "coredll.dll"), its serial number from the profile ([Phone] Serial).
#include "StandIn.h"
#include "platform/Text.h"
#include "platform/terminal/TelephonyApi.h"
#include "platform/terminal/TerminalProfile.h"

#include <cstring>
#include <string>

STANDIN_EXPORT int32_t lineGetGeneralInfo(uintptr_t line, LineGeneralInfo* info)
{
    Platform::TerminalProfile profile = Platform::TerminalProfile::Load();
    if (line != 2 || profile.PhoneSerial.empty())
        return kLineErrorBadDevice;
    if (!info || info->TotalSize < sizeof(LineGeneralInfo))
        return kLineErrorStructTooSmall;
    std::string serial = Platform::WideToUtf16Le(Platform::AnsiToWide(profile.PhoneSerial));
    serial.append(2, '\0');
    const uint32_t total = info->TotalSize;
    std::memset(info, 0, sizeof *info);
    info->TotalSize = total;
    info->NeededSize = static_cast<uint32_t>(sizeof(LineGeneralInfo) + serial.size());
    info->UsedSize = sizeof(LineGeneralInfo);
    if (total >= info->NeededSize) {
        std::memcpy(reinterpret_cast<uint8_t*>(info) + sizeof(LineGeneralInfo), serial.data(), serial.size());
        info->SerialNumberSize = static_cast<uint32_t>(serial.size());
        info->SerialNumberOffset = sizeof(LineGeneralInfo);
        info->UsedSize = info->NeededSize;
    }
    return 0;
}
