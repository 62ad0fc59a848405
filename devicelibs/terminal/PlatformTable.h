// The platform table of the terminal information library: which terminal an
// OEM text names, as a maker code, a model, the system's platform number and
// the link header of that platform.
#pragma once

#include <string>
#include <string_view>

struct PlatformRecord {
    const wchar_t* Pattern; // wildcard pattern over the whole (lower-cased) OEM text
    const wchar_t* Code;    // three-letter maker code
    const wchar_t* Model;
    const wchar_t* Number;  // three digits
    const wchar_t* Header;  // link header text; empty for none
};

// Case-insensitive match of the whole text: "*" any run (none included), "?" one character.
[[nodiscard]] bool WildcardMatch(std::wstring_view pattern, std::wstring_view text);

// The first record whose pattern matches the OEM text, after the maker
// rewrites (Datalogic model by device id, HHP model by number); null for none.
[[nodiscard]] const PlatformRecord* LookUpPlatform(std::wstring oemText);

// The maker code of an OEM text ("MOT", ..., "UNK").
[[nodiscard]] std::wstring ManufacturerCode(std::wstring_view oemText);
