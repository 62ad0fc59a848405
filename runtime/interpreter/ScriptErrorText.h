// The texts of a script error: the message-box text that names the program,
// the line and the statement's tokens, and the log line's text.
//
// Box:  first part, "\rin pgm ", program, ", line ", line, "\r", then each
//       token: "<" bytes ">" when not empty, "|" between two tokens; cut to
//       400 characters followed by " ..." when longer.
// Log:  first part, " in pgm ", program, ", line ", line, "\r" (tokens are not
//       logged).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TVekTokenList;

inline constexpr size_t kMaxScriptErrorText = 400;

[[nodiscard]] std::wstring FormatScriptErrorText(std::wstring_view firstPart, std::wstring_view programName,
    uint32_t line, const TVekTokenList& tokens, unsigned codePage);
