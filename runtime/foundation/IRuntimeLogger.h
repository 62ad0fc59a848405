// What every subsystem of the runtime logs through: one tagged text line per
// call, formatted with the C printf rules.
//
// The one implementation is CVekLogger; code that only writes lines (the
// execute loop's script errors, traces) holds this interface so it does not
// depend on the logger's files, thread or listener. Any thread may call it;
// a call never waits on a file or a socket.
#pragma once

#include <cstdarg>

class IRuntimeLogger {
public:
    virtual ~IRuntimeLogger() = default;

    // Appends one line: the tick count, the tag (right-aligned in three
    // characters), the formatted text and CR LF. Texts are single-byte in the
    // ANSI code page; "%S" takes a wide text, converted to that code page.
    virtual void LogV(const char* tag, const char* format, va_list args) = 0;
};
