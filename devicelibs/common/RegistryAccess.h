// The registry values the device libraries read and write (HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER keys of the terminal), in the terminal's registry
// file of the current terminal root. Every call reports whether the key could
// be opened and the value had the expected type, so callers take their
// documented fall-backs; nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RegistryAccess {

enum class Root { LocalMachine, CurrentUser };

// The 32-bit number; none when the key or value is missing or not a number.
[[nodiscard]] std::optional<uint32_t> ReadNumber(Root root, std::wstring_view key, std::wstring_view value);
// The text value when it fits in maxBytes bytes as the terminal stores it
// (UTF-16 with its zero), as a caller's fixed buffer would take it; none when
// missing, not text or too long.
[[nodiscard]] std::optional<std::wstring> ReadText(Root root, std::wstring_view key, std::wstring_view value,
    size_t maxBytes);
// Whether the key exists (can be opened).
[[nodiscard]] bool KeyExists(Root root, std::wstring_view key);
// Writes a 32-bit number, creating the key; false when it cannot.
[[nodiscard]] bool WriteNumber(Root root, std::wstring_view key, std::wstring_view value, uint32_t number);
// Writes a 32-bit number into an existing key only; false when the key is missing.
[[nodiscard]] bool WriteNumberToExistingKey(Root root, std::wstring_view key, std::wstring_view value,
    uint32_t number);

} // namespace RegistryAccess
