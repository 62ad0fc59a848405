// UnicodeToAnsi: wide text into a fixed-size buffer in the ANSI code page.
//
// For the places whose output has a fixed byte width (a listing line of at
// most 255 bytes). Thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

// Converts text to the ANSI code page (a character it cannot hold becomes
// '?') into buffer, zero-terminated, and answers buffer. When the bytes and
// their zero do not fit bufferSize, throws TXCeptMemory with the platform's
// last error, which is set to 122 (insufficient buffer); buffer then holds an
// empty text (when it has room for one).
char* UnicodeToAnsi(char* buffer, std::wstring_view text, size_t bufferSize);
