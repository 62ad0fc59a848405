/*
 * Converts wide text to the ANSI code page and copies it, zero-terminated, into the caller's
 * buffer. It throws TXCeptMemory when the bytes plus their terminator exceed bufferSize.
 */
#include "foundation/UnicodeToAnsi.h"

#include "foundation/TException.h"
#include "platform/Text.h"

#include <cstring>

char* UnicodeToAnsi(char* buffer, std::wstring_view text, size_t bufferSize)
{
    std::string ansi = Platform::WideToAnsi(text);
    if (ansi.size() + 1 > bufferSize) {
        if (bufferSize > 0)
            buffer[0] = '\0';
        Platform::SetLastError(static_cast<uint32_t>(Platform::Error::InsufficientBuffer));
        throw TXCeptMemory(Platform::GetLastError());
    }
    std::memcpy(buffer, ansi.data(), ansi.size());
    buffer[ansi.size()] = '\0';
    return buffer;
}
