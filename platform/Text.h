// Text conversions and case mapping: the one place where encodings meet.
//
// - Single-byte text is std::string holding code-page bytes. The ANSI code
//   page is Windows-1252, built in both ways; its five undefined bytes (0x81,
//   0x8D, 0x8F, 0x90, 0x9D) map to U+0081 ... as the terminal's conversion did,
//   so every byte survives a round trip. Other code pages go through iconv.
// - Wide text is std::wstring holding Unicode code points (wchar_t is 32 bits).
// - UTF-8 is used only at Linux system calls; UTF-16LE only where a file or
//   wire layout says so. Never copy a wchar_t into a byte layout.
// - Nothing here throws on bad input: invalid UTF-8 or UTF-16 becomes U+FFFD,
//   a wide character a code page cannot hold becomes '?' and is reported.
//
// Every function is thread-safe and leaves the process locale alone.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

inline constexpr unsigned kAnsiCodePage = 1252;
inline constexpr unsigned kUtf8CodePage = 65001;
inline constexpr wchar_t kReplacementCharacter = 0xFFFD;

// --- Code pages -------------------------------------------------------------

// True when the code page number is built in or known to iconv (437, 850, 1250,
// 28591 ISO-8859-1, 65001 UTF-8, ...).
[[nodiscard]] bool IsCodePageSupported(unsigned codePage);

// Converts code-page bytes to wide text. Bytes that do not decode become
// U+FFFD. An unknown code page answers InvalidParameter (87).
[[nodiscard]] Result<std::wstring> CodePageToWide(std::string_view text, unsigned codePage);

// Converts wide text to code-page bytes. A character the code page cannot
// hold becomes '?' and sets *lossy (when given); *lossy is false otherwise.
// An unknown code page answers InvalidParameter (87).
[[nodiscard]] Result<std::string> WideToCodePage(
    std::wstring_view text, unsigned codePage, bool* lossy = nullptr);

// Shorthands for the usual case. An unknown code page gives an empty text
// (and sets *lossy); callers that accept any code page use the Result forms.
[[nodiscard]] std::wstring AnsiToWide(std::string_view text, unsigned codePage = kAnsiCodePage);
[[nodiscard]] std::string WideToAnsi(
    std::wstring_view text, unsigned codePage = kAnsiCodePage, bool* lossy = nullptr);

// --- UTF-8 and UTF-16LE -----------------------------------------------------

// Wide text to UTF-8. Code points that cannot be encoded (surrogates, values
// beyond U+10FFFF) are written as U+FFFD.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

// UTF-8 to wide text. Each invalid or truncated sequence, overlong form or
// encoded surrogate becomes one U+FFFD and decoding goes on.
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);

// Wide text to UTF-16LE bytes, characters beyond U+FFFF as surrogate pairs;
// unencodable code points as U+FFFD. The result holds 2 bytes per unit.
[[nodiscard]] std::string WideToUtf16Le(std::wstring_view text);

// UTF-16LE bytes to wide text. A lone surrogate and an odd last byte each
// become U+FFFD.
[[nodiscard]] std::wstring Utf16LeToWide(const void* bytes, size_t byteCount);
[[nodiscard]] std::wstring Utf16LeToWide(std::string_view bytes);

// --- Case -------------------------------------------------------------------

// Unicode simple case mapping (Latin-1, Latin Extended, Greek, Cyrillic and
// the rest that the C.UTF-8 character tables know).
[[nodiscard]] wchar_t ToUpper(wchar_t c);
[[nodiscard]] wchar_t ToLower(wchar_t c);
[[nodiscard]] std::wstring ToUpper(std::wstring_view text);
[[nodiscard]] std::wstring ToLower(std::wstring_view text);

// Case of Windows-1252 bytes: a-z, the accented letters, š/Š, œ/Œ, ž/Ž and
// ÿ -> Ÿ (0x9F). Bytes without a 1252 partner (ß, µ) stay as they are.
[[nodiscard]] char AnsiToUpper(char c);
[[nodiscard]] char AnsiToLower(char c);
[[nodiscard]] std::string AnsiToUpper(std::string_view text);
[[nodiscard]] std::string AnsiToLower(std::string_view text);

// Case-insensitive comparison through ToUpper, character by character.
// CompareNoCase answers <0, 0 or >0 (shorter prefix first).
[[nodiscard]] bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
[[nodiscard]] int CompareNoCase(std::wstring_view a, std::wstring_view b);
[[nodiscard]] bool AnsiEqualsNoCase(std::string_view a, std::string_view b);

} // namespace Platform
