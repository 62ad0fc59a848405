// Shared answer of the other makers' identity stand-ins: the profile's maker
// serial ([Identity] MakerSerial) copied into a caller's buffer of the given
// size, zero included; false when there is none or it does not fit.
#pragma once

#include "platform/Text.h"
#include "platform/terminal/TerminalProfile.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace StandIn {

inline bool CopyMakerText(const std::string& text, wchar_t* buffer, uint32_t size)
{
    std::wstring wide = Platform::AnsiToWide(text);
    if (text.empty() || !buffer || wide.size() + 1 > size)
        return false;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return true;
}

inline bool CopyMakerSerial(wchar_t* buffer, uint32_t size)
{
    return CopyMakerText(Platform::TerminalProfile::Load().MakerSerial, buffer, size);
}

} // namespace StandIn
