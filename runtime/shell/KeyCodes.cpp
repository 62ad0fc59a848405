/*
 * Converts between the runtime's key codes, their two-letter names and virtual keys. KeyCodeToName
 * tries rules in a fixed order: the fixed-name table, then the F1-F10 rule, then application keys,
 * control forms and plain characters. Three lookup tables are built at compile time by
 * MakeKeyTables and kept in kKeyTables. TranslateVirtualKey reads the two virtual-key tables,
 * while CharacterKeyEntry and KeyCodeToVirtualKey read the character table. MatchAnsiText and
 * IsNumericText are text tests used beside the key code.
 */
#include "shell/KeyCodes.h"

#include "foundation/TString.h"
#include "platform/Text.h"

#include <array>

namespace {

struct KeyName {
    uint32_t Code;
    // In the table, Name holds a two-letter literal and its terminator.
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

// Writes the terminator every time, so name always holds a string of two characters.
void Set(char (&name)[3], char first, char second)
{
    name[0] = first;
    name[1] = second;
    name[2] = '\0';
}

} // namespace

bool KeyCodeToName(uint32_t code, char (&name)[3])
{
    // The first match wins. Both kKeyTrigger and kKeyTriggerNotification are named "TG", so a name
    // does not always lead back to the same code.
    for (const KeyName& fixed : kFixedNames) {
        if (fixed.Code == code) {
            Set(name, fixed.Name[0], fixed.Name[1]);
            return true;
        }
    }
    // Bits 16-23 hold the virtual key of the forms built from a virtual key.
    const uint32_t virtualKey = (code >> 16) & 0xFF;
    // Shift is tested before control. F3 (0x720000) gives number 3 and the name "F3", and F10
    // (0x790000) gives 10, which prints as "F0". Control forms of F-keys are caught here as "C"
    // before the control rule below.
    if (virtualKey >= 0x70 && virtualKey <= 0x79) {
        const char first = (code & kKeyShift) != 0 ? 'S' : (code & kKeyControl) != 0 ? 'C' : 'F';
        const uint32_t number = virtualKey - 0x6F; // F10 is "0"
        Set(name, first, static_cast<char>('0' + number % 10));
        return true;
    }
    // The top byte must be exactly 0x20. The low nibble of the virtual key picks the hexadecimal
    // digit, so 0x200B0000 gives "XB".
    if ((code & 0xFF000000) == kKeyApplication) {
        Set(name, 'X', "0123456789ABCDEF"[virtualKey & 0x0F]);
        return true;
    }
    if ((code & 0xFF000000) == kKeyControl) {
        // The control form (vk | 0x200) << 16 has top byte 0x02, and its virtual key is the letter
        // or digit itself. For example, 0x2410000 gives "^A".
        Set(name, '^', static_cast<char>(virtualKey));
        return true;
    }
    // Any code above 24 bits that got this far is an action without a fixed name.
    if (code > 0xFFFFFF) {
        Set(name, '?', '?');
        return false;
    }
    const auto character = static_cast<char>(code & 0xFF);
    // "N" is used only for a digit whose code fits in one byte. For example, 0x35 gives "N5" and
    // 'x' (0x78) gives "Ax".
    Set(name, character >= '0' && character <= '9' && code <= 0xFF ? 'N' : 'A', character);
    return true;
}

// --- Virtual keys to codes and back ------------------------------------------------------

namespace {

// NoShift and Shift map a virtual key to a key code. Character maps a character to its virtual key
// in the low byte, with 0x100 for shift and 0x200 for control. Any entry left at zero means no
// key.
struct KeyTables {
    std::array<uint32_t, 256> NoShift{};
    std::array<uint32_t, 256> Shift{};
    std::array<uint16_t, 256> Character{};
};

// Evaluated at compile time, so the tables cost nothing at run time. An entry that no step below
// sets stays 0.
constexpr KeyTables MakeKeyTables()
{
    KeyTables t;
    auto both = [&t](uint32_t vk, uint32_t code) {
        t.NoShift[vk] = code;
        t.Shift[vk] = code;
    };
    both(0x01, 0xA3);
    // These keys give their own value as the character code, with or without shift.
    for (uint32_t vk : {0x03u, 0x08u, 0x09u, 0x0Du, 0x1Bu, 0x20u})
        both(vk, vk);
    // The navigation keys give vk << 16, the same with or without shift.
    for (uint32_t vk = 0x21; vk <= 0x28; ++vk)
        both(vk, vk << 16);
    both(0x2D, 0x2Du << 16);
    both(0x2E, 0x2Eu << 16);
    // These are the shifted digits of the US layout, indexed by digit, so shift+1 gives '!'.
    constexpr char kShiftedDigits[] = ")!@#$%^&*(";
    for (uint32_t i = 0; i < 10; ++i) {
        t.NoShift[0x30 + i] = '0' + i;
        t.Shift[0x30 + i] = static_cast<uint8_t>(kShiftedDigits[i]);
        t.NoShift[0x60 + i] = '0' + i; // the numeric pad makes digits only without shift
    }
    for (uint32_t i = 0; i < 26; ++i) {
        t.NoShift[0x41 + i] = 'a' + i;
        t.Shift[0x41 + i] = 'A' + i;
    }
    const uint32_t pad[] = {'*', '+', 0xAC, '-', '.', '/'};
    for (uint32_t i = 0; i < 6; ++i)
        both(0x6A + i, pad[i]);
    // With shift, the function keys gain kKeyShift, which matches the "S" rule of KeyCodeToName.
    for (uint32_t vk = 0x70; vk <= 0x79; ++vk) {
        t.NoShift[vk] = vk << 16;
        t.Shift[vk] = kKeyShift | vk << 16;
    }
    constexpr char kPunctuation[] = ";=,-./`";
    constexpr char kShiftedPunctuation[] = ":+<_>?~";
    for (uint32_t i = 0; i < 7; ++i) {
        t.NoShift[0xBA + i] = static_cast<uint8_t>(kPunctuation[i]);
        t.Shift[0xBA + i] = static_cast<uint8_t>(kShiftedPunctuation[i]);
    }
    const uint32_t brackets[] = {0xDB, 0xDC, 0xDD, 0xDE, 0xE2};
    // Both 0xDC and 0xE2 give backslash and bar. The character table below maps '\\' back to 0xDC
    // only.
    constexpr char kBrackets[] = "[\\]'\\";
    constexpr char kShiftedBrackets[] = "{|}\"|";
    for (uint32_t i = 0; i < 5; ++i) {
        t.NoShift[brackets[i]] = static_cast<uint8_t>(kBrackets[i]);
        t.Shift[brackets[i]] = static_cast<uint8_t>(kShiftedBrackets[i]);
    }

    // Characters to keys: 0x100 shift, 0x200 control.
    auto& k = t.Character;
    // Control characters 0..0x1A map to control plus virtual key 0x40+c, so 1 gives 0x241
    // (control+A). The steps that follow overwrite some of these entries, so their order matters.
    for (uint32_t c = 0; c <= 0x1A; ++c)
        k[c] = static_cast<uint16_t>(0x240 + c); // control + '@' .. 'Z'
    // This step runs after the control rule, so back-space (8) maps to virtual key 8 rather than
    // to control+H.
    for (uint32_t c : {3u, 8u, 9u, 13u, 27u, 0x20u})
        k[c] = static_cast<uint16_t>(c);
    for (uint32_t c = '0'; c <= '9'; ++c)
        k[c] = static_cast<uint16_t>(c);
    // Overwrites control+J, which the control rule gave to character 10.
    k[10] = 0x20D; // control + enter
    k[0x1C] = 0x2E2;
    k[0x1D] = 0x2BA;
    k[0x1E] = 0x336;
    k[0x1F] = 0x2BD;
    const uint16_t symbols[] = {0x131, 0x1DE, 0x133, 0x134, 0x135, 0x137, 0xDE, 0x139, 0x130, 0x138, 0x1BB};
    for (uint32_t i = 0; i < 11; ++i)
        k['!' + i] = symbols[i];
    k[','] = 0xBC;
    k['-'] = 0xBD;
    k['.'] = 0xBE;
    k['/'] = 0xBF;
    const uint16_t colon[] = {0x1BA, 0xBA, 0x1BC, 0xBB, 0x1BE, 0x1BF, 0x132};
    for (uint32_t i = 0; i < 7; ++i)
        k[':' + i] = colon[i];
    // Upper case takes shift and lower case does not. 'A' gives 0x141, and 'a' (0x61) gives 0x41.
    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        k[c] = static_cast<uint16_t>(0x100 + c);
        k[c + 0x20] = static_cast<uint16_t>(c);
    }
    const uint16_t bracket[] = {0xDB, 0xDC, 0xDD, 0x136, 0x1BD, 0xC0};
    for (uint32_t i = 0; i < 6; ++i)
        k['[' + i] = bracket[i];
    const uint16_t brace[] = {0x1DB, 0x1DC, 0x1DD, 0x1C0};
    for (uint32_t i = 0; i < 4; ++i)
        k['{' + i] = brace[i];
    k[0x7F] = 0x208;
    k[0x80] = 0x645;
    k[0xA3] = 0x001;
    k[0xA6] = 0x06C;
    k[0xA7] = 0x036;
    k[0xA8] = 0x1DD;
    k[0xB0] = 0x1DB;
    k[0xB2] = 0x0DE;
    k[0xB3] = 0x1DE;
    k[0xB4] = 0x6C0;
    k[0xB5] = 0x0DC;
    k[0xE0] = 0x030;
    k[0xE7] = 0x039;
    k[0xE8] = 0x037;
    k[0xE9] = 0x032;
    k[0xF9] = 0x0C0;
    return t;
}

constexpr KeyTables kKeyTables = MakeKeyTables();

} // namespace

uint32_t TranslateVirtualKey(int32_t virtualKey, bool shift, bool control)
{
    // A negative value passes through with its bit pattern kept as an unsigned code.
    if (virtualKey < 0)
        return static_cast<uint32_t>(virtualKey);
    if (shift && control)
        return 0;
    // Only the low byte indexes the 256-entry tables, so no index goes out of range.
    const auto vk = static_cast<uint32_t>(virtualKey) & 0xFF;
    if (control) {
        const bool controllable = (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || (vk >= 0x70 && vk <= 0x79);
        // For example, vk 0x41 gives 0x2410000, which is kKeyControl | 0x41 << 16 and is named
        // "^A". Vk 0x72 gives 0x2720000, which is named "C3".
        return controllable ? (vk | 0x200) << 16 : 0;
    }
    return shift ? kKeyTables.Shift[vk] : kKeyTables.NoShift[vk];
}

uint16_t CharacterKeyEntry(uint8_t character)
{
    // A uint8_t index always falls inside the 256 entries.
    return kKeyTables.Character[character];
}

uint32_t KeyCodeToVirtualKey(uint32_t code, bool& shift, bool& control)
{
    shift = false;
    control = false;
    // Codes with bit 31 set are runtime actions, so they pass through as they are.
    if ((code & 0x80000000) != 0)
        return code;
    if ((code & kKeyControl) != 0) {
        control = true;
        return (code >> 16) & 0xFF;
    }
    // These are virtual-key codes such as the navigation and function keys. For example, 0x1720000
    // gives vk 0x72 with shift.
    if ((code & 0xFFFF) == 0) {
        shift = (code & kKeyShift) != 0;
        return (code >> 16) & 0xFF;
    }
    // For example, 'A' (0x41) has entry 0x141, which gives vk 0x41 with shift. A zero entry gives
    // 0 with no modifiers.
    const uint16_t entry = kKeyTables.Character[code & 0xFF];
    shift = (entry & 0x100) != 0;
    control = (entry & 0x200) != 0;
    return entry & 0xFF;
}

bool MatchAnsiText(std::wstring_view text, std::wstring_view mask)
{
    // Both texts are converted to single-byte ANSI text, because MatchPattern works on byte
    // strings.
    const std::string bytes = Platform::WideToAnsi(text);
    const std::string maskBytes = Platform::WideToAnsi(mask);
    return TString(bytes).MatchPattern(maskBytes);
}

bool IsNumericText(std::wstring_view text)
{
    // Reads leading blanks, then digits, then trailing blanks. "12 3" fails because '3' is left
    // after the trailing blanks, while "" and "  " pass.
    size_t at = 0;
    while (at < text.size() && text[at] == L' ')
        ++at;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9')
        ++at;
    while (at < text.size() && text[at] == L' ')
        ++at;
    return at == text.size();
}
