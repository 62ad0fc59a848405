// The agent's debug trace line: "%06d:[%x]%s\r\n" (tick count, thread id,
// the formatted text of at most 255 characters) on standard error.
#pragma once

#include <string>

void AgentTrace(const wchar_t* format, ...);

// The line AgentTrace writes, for a text already formatted (exposed for tests).
std::string FormatAgentTraceLine(unsigned tickCount, unsigned long threadId, std::wstring_view text);
