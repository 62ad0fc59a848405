#include "shell/KeyCodes.h"

namespace {

struct KeyName {
    uint32_t Code;
    char Name[3];
};

// Fixed names first, so that they win over the rules below.
constexpr KeyName kFixedNames[] = {
    {8, "BS"}, {9, "TB"}, {13, "EN"}, {27, "CL"},
    {0x210000, "PU"}, {0x220000, "PD"}, {0x230000, "ED"}, {0x240000, "HM"},
    {0x250000, "LF"}, {0x260000, "UP"}, {0x270000, "RG"}, {0x280000, "DW"},
    {0x2D0000, "IN"}, {0x2E0000, "DL"},
    {kKeyTrigger, "TG"}, {kKeyTriggerNotification, "TG"}, {kKeyToolbarToggle, "MT"}, {kKeyAny, "**"},
    {0xC0010000, "V0"}, {0xC0020000, "V1"}, {0xC0030000, "V+"}, {0xC0040000, "V-"},
    {0xC0050000, "VN"}, {0xC00A0000, "VA"}, {0xC00B0000, "VP"}, {0xC00C0000, "VR"},
    {0xC00D0000, "VO"}, {0xC00E0000, "VE"}, {0xC00F0000, "VD"}, {0xC0110000, "VL"},
    {0xC0120000, "VT"}, {kKeyAcPower, "PW"}, {kKeyScan, "_S"},
};

void Set(char (&name)[3], char first, char second)
{
    name[0] = first;
    name[1] = second;
    name[2] = '\0';
}

} // namespace

bool KeyCodeToName(uint32_t code, char (&name)[3])
{
    for (const KeyName& fixed : kFixedNames) {
        if (fixed.Code == code) {
            Set(name, fixed.Name[0], fixed.Name[1]);
            return true;
        }
    }
    const uint32_t virtualKey = (code >> 16) & 0xFF;
    if (virtualKey >= 0x70 && virtualKey <= 0x79) {
        const char first = (code & kKeyShift) != 0 ? 'S' : (code & kKeyControl) != 0 ? 'C' : 'F';
        const uint32_t number = virtualKey - 0x6F; // F10 is "0"
        Set(name, first, static_cast<char>('0' + number % 10));
        return true;
    }
    if ((code & 0xFF000000) == kKeyApplication) {
        Set(name, 'X', "0123456789ABCDEF"[virtualKey & 0x0F]);
        return true;
    }
    if ((code & 0xFF000000) == kKeyControl) {
        Set(name, '^', static_cast<char>(virtualKey));
        return true;
    }
    if (code > 0xFFFFFF) {
        Set(name, '?', '?');
        return false;
    }
    const auto character = static_cast<char>(code & 0xFF);
    Set(name, character >= '0' && character <= '9' && code <= 0xFF ? 'N' : 'A', character);
    return true;
}
