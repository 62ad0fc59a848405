// The key-name reader of the script language: a two-character name (or
// character form) to the runtime's key code (shell/KeyCodes.h), the inverse
// of KeyCodeToName. Used by the hot-key tables, key maps, voice vocabularies
// and menu entries. It lives beside the names until the instruction library
// has a folder of its own.
#pragma once

#include <cstdint>
#include <string_view>

// The key code of name, or 0 when name is not exactly two characters or
// names no key. "A" or "N" with any character c give c itself; "F1".."F9",
// "F0" the function keys F1..F10 ("S" with shift, "C" with control);
// "X" with a hexadecimal digit an application key; "^" with a letter or
// digit the control key of its upper case.
[[nodiscard]] uint32_t ParseKeyName(std::wstring_view name);
