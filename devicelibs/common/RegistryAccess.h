// The registry values the device libraries read and write (HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER keys of the terminal). Every call reports whether the
// key could be opened and the value had the expected type.
//
// FIXME: answers "key cannot be opened" until the platform's file-backed
// registry is available to the device libraries; callers then take their
// documented fall-backs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RegistryAccess {

enum class Root { LocalMachine, CurrentUser };

// The 32-bit number; none when the key or value is missing or not a number.
[[nodiscard]] std::optional<uint32_t> ReadNumber(Root root, std::wstring_view key, std::wstring_view value);
// The text value (at most maxBytes bytes as stored); none when missing or not text.
[[nodiscard]] std::optional<std::wstring> ReadText(Root root, std::wstring_view key, std::wstring_view value,
    size_t maxBytes);
// Whether the key exists (can be opened).
[[nodiscard]] bool KeyExists(Root root, std::wstring_view key);
// Writes a 32-bit number, creating the key; false when it cannot.
[[nodiscard]] bool WriteNumber(Root root, std::wstring_view key, std::wstring_view value, uint32_t number);

} // namespace RegistryAccess
