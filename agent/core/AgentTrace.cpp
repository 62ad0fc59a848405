/*
 * Builds and writes the agent's trace line. AgentTrace formats its arguments into a fixed buffer,
 * stamps the line with the tick count and an id for the calling thread, and writes it to standard
 * error.
 */
#include "core/AgentTrace.h"

#include "platform/Clock.h"
#include "platform/Text.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <thread>

namespace {
constexpr size_t kTraceCharacters = 255;
}

std::string FormatAgentTraceLine(unsigned tickCount, unsigned long threadId, std::wstring_view text)
{
    // The cut is made on wide characters before the UTF-8 conversion, so the line can hold more
    // than 255 bytes of text.
    const std::string utf8 = Platform::WideToUtf8(text.substr(0, kTraceCharacters));
    char prefix[48] = {};
    std::snprintf(prefix, sizeof prefix, "%06u:[%lx]", tickCount, threadId);
    return std::string(prefix) + utf8 + "\r\n";
}

void AgentTrace(const wchar_t* format, ...)
{
    wchar_t text[kTraceCharacters + 1] = {};
    va_list arguments;
    va_start(arguments, format);
    // A text that does not fit is cut at 255 characters.
    std::vswprintf(text, kTraceCharacters + 1, format, arguments);
    va_end(arguments);
    // The last slot is set to a terminator whatever vswprintf left there.
    text[kTraceCharacters] = L'\0';
    // The id is a hash of the standard thread id, not an operating system thread id.
    const auto threadId =
        static_cast<unsigned long>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const std::string line = FormatAgentTraceLine(Platform::GetTickCount(), threadId, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}
