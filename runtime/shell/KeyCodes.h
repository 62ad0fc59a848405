// The runtime's 32-bit key codes and their two-letter names.
//
// Scripts never see virtual keys: every key, trigger and key-like event
// becomes one of these codes, and a script names them with two characters.
//
//   0x00000000               no key
//   below 0x10000            a character (8 back-space, 9 tab, 13 enter, 27 escape, 3)
//   virtual key << 16        page up .. down (0x21-0x28), insert 0x2D, delete 0x2E, F1-F10 (0x70-0x79)
//   + 0x01000000             shift held (F1-F10)
//   (vk | 0x200) << 16       control held with 0-9, A-Z or F1-F10
//   0x20000000 | n << 16     application key n (0..15)
//   0x80nn0000, 0xC0nn0000   runtime actions (trigger, voice, AC power, scan ...)
//   0x80FF0000               the any-key entry of a hot-key list
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint32_t kKeyShift = 0x01000000;
inline constexpr uint32_t kKeyControl = 0x02000000;
inline constexpr uint32_t kKeyApplication = 0x20000000;

inline constexpr uint32_t kKeyTrigger = 0x80200000; // "TG"
inline constexpr uint32_t kKeyToolbarToggle = 0x80210000; // "MT"
inline constexpr uint32_t kKeyTriggerNotification = 0x80220000; // also "TG"
inline constexpr uint32_t kKeyBrighter = 0x80240000;
inline constexpr uint32_t kKeyDarker = 0x80280000;
inline constexpr uint32_t kKeyAny = 0x80FF0000; // "**"
inline constexpr uint32_t kKeyAcPower = 0xC0130000; // "PW": never matches the any-key entry
inline constexpr uint32_t kKeyScan = 0xC0160000; // "_S": a scan nobody took
inline constexpr uint32_t kKeyVolumeUp = 0xC0030000; // "V+"
inline constexpr uint32_t kKeyVolumeDown = 0xC0040000; // "V-"
inline constexpr uint32_t kKeyFieldValue = 0xC0090000;

// The two-letter name of code into name (two characters and a zero byte):
// true, or false with "??" for a code that has none. A character key is "N"
// and the digit for '0'-'9', otherwise "A" and the character's low byte.
bool KeyCodeToName(uint32_t code, char (&name)[3]);

// The key code of a virtual key as the keyboard pressed it: shift and
// control together give no key (0); control alone gives the control form of
// 0-9, A-Z and F1-F10 (0 for any other key); otherwise the no-shift or shift
// table of the US English layout (0 where a key makes nothing). A negative
// virtual key (a code passed through) comes back unchanged.
[[nodiscard]] uint32_t TranslateVirtualKey(int32_t virtualKey, bool shift, bool control);

// The inverse, for delivering a code as a keystroke: the virtual key and
// whether shift and control are held. Codes with bit 31 set come back
// unchanged (no keystroke of their own); control forms (control held) and
// codes whose low 16 bits are 0 (shift held when bit 24 is set) give their
// virtual key (bits 16-23); characters go through the character table,
// where 0 means the character has no key.
[[nodiscard]] uint32_t KeyCodeToVirtualKey(uint32_t code, bool& shift, bool& control);

// The character table itself: character (low byte) -> virtual key in the
// low byte, 0x100 shift, 0x200 control.
[[nodiscard]] uint16_t CharacterKeyEntry(uint8_t character);

// Whether text matches the picture mask of TString::MatchPattern ("?" any
// character, "$" a digit, "*" the rest ...), both taken as single-byte
// text of the ANSI code page.
[[nodiscard]] bool MatchAnsiText(std::wstring_view text, std::wstring_view mask);
// Whether text is blanks, decimal digits, blanks and nothing else (an
// empty text or blanks alone count as numeric).
[[nodiscard]] bool IsNumericText(std::wstring_view text);
