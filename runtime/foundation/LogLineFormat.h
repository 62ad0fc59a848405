// The printf formatting of log lines, with wide texts converted to the ANSI
// code page.
//
// The runtime's formats pass wide texts with "%S" (and "%ls", "%C", "%lc").
// The C library would convert those with the process locale, which is neither
// the terminal's code page nor safe for non-ASCII text, so formats holding
// them are formatted here conversion by conversion; every other format goes
// straight to vsnprintf. "%n" and positional arguments are refused.
//
// Plain functions; any thread.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into dest (capacity bytes, terminator included; dest may be null
// when capacity is 0) like vsnprintf: answers the length the whole text needs
// without its terminator, or -1 for a format refused or failing. The text is
// cut to capacity - 1 bytes and terminated when capacity is not 0.
int FormatLogText(char* dest, size_t capacity, const char* format, va_list args);

// True when the format holds a wide-text conversion.
[[nodiscard]] bool HasWideConversion(const char* format);
