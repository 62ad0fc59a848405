// Registry values as scripts and the shell read and write them: a key path
// "ROOT\sub\key" with ROOT one of "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
// "HKEY_CLASSES_ROOT" or "HKEY_USERS", a value name, and a type letter: "S"
// text, "E" expandable text, "M" multi-text, "D" 32-bit number, "B" bytes.
//
// Values cross as the bytes of a script variable: texts in the given code
// page (the ANSI one unless the caller says); a multi-text is its items, each followed by a zero byte (a variable
// of "a\0b" or "a\0b\0" writes the two items "a" and "b"); a number as its
// decimal text; bytes as they are.
//
// The results are the small codes scripts test; nothing throws. Any thread:
// each call goes through its own Platform::Registry of the terminal.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum RegistryValueResult : int {
    kRegistryDone = 0,
    kRegistryBadKey = 1,      // no backslash, an unknown root, or the key cannot be made
    kRegistryBadType = 2,     // writing: an unknown letter or a "D" text that is no number;
                              // reading: no such value
    kRegistryWriteFailed = 3, // the value could not be stored
};

// Writes the value, creating its key.
[[nodiscard]] int WriteRegistryValue(std::wstring_view keyPath, std::wstring_view valueName,
    std::string_view typeLetter, std::string_view data, unsigned codePage = Platform::kAnsiCodePage);

// Reads the value (its key is created when missing, as for writing) into
// the type letter and the data, either of which may be absent.
[[nodiscard]] int ReadRegistryValue(std::wstring_view keyPath, std::wstring_view valueName,
    std::string* typeLetter, std::string* data, unsigned codePage = Platform::kAnsiCodePage);

// The text a script receives of a text value stored as wide data (its
// terminator included): every character but the last. Data shorter than
// one character (a stored size below 2 bytes) gives the empty text.
[[nodiscard]] std::string TextOfRegistryData(std::span<const wchar_t> data,
    unsigned codePage = Platform::kAnsiCodePage);

// HKEY_CURRENT_USER "ControlPanel\Comm" "AutoCnct" is 1: the terminal
// connects to a desktop on its own.
[[nodiscard]] bool IsActiveSyncAutoConnect();

// The first subkey of HKEY_LOCAL_MACHINE "Comm" whose name holds "GPRS" or
// "Cellular Line" (narrow, at most 127 bytes); none when there is none.
[[nodiscard]] std::optional<std::string> HasCellularLine();
