/*
 * Turns a two-character key name into a runtime key code. The lookups run in a fixed order:
 * character forms, then fixed names, the function-key rule, voice names, application keys and
 * control forms. It reads names back the way KeyCodeToName writes them. Several names share a
 * code, though: "FL", "SL" and "CL" all give escape (0x1B). Any unknown or wrongly sized name
 * gives 0.
 */
#include "shell/ParseKeyName.h"

#include "shell/KeyCodes.h"

namespace {

struct NamedKey {
    wchar_t First;
    wchar_t Second;
    uint32_t Code;
};

// This table is searched before the digit rule for "F", "S" and "C". It holds only letter pairs,
// so it never hides a name of a letter and a digit.
constexpr NamedKey kNamedKeys[] = {
    {L'B', L'S', 8}, {L'B', L'+', kKeyBrighter}, {L'B', L'-', kKeyDarker},
    {L'F', L'L', 0x1B}, {L'S', L'L', 0x1B}, {L'C', L'L', 0x1B},
    {L'T', L'G', kKeyTrigger}, {L'M', L'T', kKeyToolbarToggle}, {L'P', L'W', kKeyAcPower},
    {L'E', L'N', 0x0D}, {L'T', L'B', 9},
    {L'H', L'M', 0x240000}, {L'E', L'D', 0x230000}, {L'P', L'U', 0x210000}, {L'P', L'D', 0x220000},
    {L'U', L'P', 0x260000}, {L'D', L'W', 0x280000}, {L'L', L'F', 0x250000}, {L'R', L'G', 0x270000},
    {L'*', L'*', kKeyAny}, {L'_', L'S', kKeyScan},
};

// The voice keys: "V" and one of these, in code order; 0xC0100000 (the scan
// action) and 0xC0130000 (AC power) have no voice name.
constexpr NamedKey kVoiceKeys[] = {
    {L'V', L'0', 0xC0010000}, {L'V', L'1', 0xC0020000}, {L'V', L'+', 0xC0030000}, {L'V', L'-', 0xC0040000},
    {L'V', L'N', 0xC0050000}, {L'V', L'S', 0xC0060000}, {L'V', L'F', 0xC0070000}, {L'V', L'W', 0xC0080000},
    {L'V', L'V', 0xC0090000}, {L'V', L'A', 0xC00A0000}, {L'V', L'P', 0xC00B0000}, {L'V', L'R', 0xC00C0000},
    {L'V', L'O', 0xC00D0000}, {L'V', L'E', 0xC00E0000}, {L'V', L'D', 0xC00F0000}, {L'V', L'L', 0xC0110000},
    {L'V', L'T', 0xC0120000}, {L'V', L'>', 0xC0140000}, {L'V', L'<', 0xC0150000},
};

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

} // namespace

uint32_t ParseKeyName(std::wstring_view name)
{
    if (name.size() != 2)
        return 0;
    const wchar_t first = name[0];
    const wchar_t second = name[1];
    // The second character is not checked for "N", so "N7" gives 0x37 and "NZ" gives 'Z'.
    if (first == L'A' || first == L'N')
        return static_cast<uint32_t>(second);
    for (const NamedKey& key : kNamedKeys) {
        if (key.First == first && key.Second == second)
            return key.Code;
    }
    // "CL" is escape (above), so "C" with a digit is control + a function key.
    if ((first == L'F' || first == L'S' || first == L'C') && second >= L'0' && second <= L'9') {
        // "F0" stands for F10. "F3" gives (0x6F + 3) << 16, which is 0x720000, the same code
        // KeyCodeToName names "F3".
        const uint32_t number = second == L'0' ? 10 : static_cast<uint32_t>(second - L'0');
        const uint32_t code = (0x6F + number) << 16;
        return first == L'S' ? code | kKeyShift : first == L'C' ? code | kKeyControl : code;
    }
    if (first == L'V') {
        for (const NamedKey& key : kVoiceKeys) {
            // Only the second character is compared, because every entry in the voice table begins
            // with 'V'.
            if (key.Second == second)
                return key.Code;
        }
        return 0;
    }
    if (first == L'X') {
        const int n = HexDigit(second);
        // "XB" gives 0x200B0000, and a character that is not a hexadecimal digit gives 0.
        return n < 0 ? 0 : kKeyApplication | static_cast<uint32_t>(n) << 16;
    }
    if (first == L'^') {
        // Lower case is folded to upper case, so "^a" gives 0x2410000, the same as control+A from
        // TranslateVirtualKey.
        wchar_t upper = second;
        if (upper >= L'a' && upper <= L'z')
            upper = static_cast<wchar_t>(upper - L'a' + L'A');
        if ((upper >= L'A' && upper <= L'Z') || (upper >= L'0' && upper <= L'9'))
            return (0x200 + static_cast<uint32_t>(upper)) << 16;
        return 0;
    }
    return 0;
}
