/*
 * Reads and writes terminal registry values through a new Platform::Registry on each call. It maps
 * the two roots onto the platform's and turns any open failure or wrong type into none or false.
 */
#include "RegistryAccess.h"

#include "platform/Registry.h"

namespace RegistryAccess {
namespace {

Platform::RegistryRoot ToPlatform(Root root)
{
    // Any value other than LocalMachine maps to CurrentUser.
    return root == Root::LocalMachine ? Platform::RegistryRoot::LocalMachine : Platform::RegistryRoot::CurrentUser;
}

// A registry of the current terminal root: the root may change between calls
// (tools and tests switch it), and the registry re-reads its file anyway.
std::optional<Platform::RegistryValue> ReadValue(Root root, std::wstring_view key, std::wstring_view value)
{
    Platform::Registry registry;
    auto read = registry.GetValue(ToPlatform(root), key, value);
    if (!read.Ok())
        return std::nullopt;
    return std::move(read.Value());
}

} // namespace

std::optional<uint32_t> ReadNumber(Root root, std::wstring_view key, std::wstring_view value)
{
    auto read = ReadValue(root, key, value);
    // A value of another type is reported the same way as a missing one.
    if (!read || read->Type != Platform::RegistryType::Number)
        return std::nullopt;
    return read->Number;
}

std::optional<std::wstring> ReadText(Root root, std::wstring_view key, std::wstring_view value, size_t maxBytes)
{
    auto read = ReadValue(root, key, value);
    if (!read || (read->Type != Platform::RegistryType::Text && read->Type != Platform::RegistryType::ExpandText))
        return std::nullopt;
    // Counted as two-byte units plus the ending zero: with maxBytes 256, a text of 127 characters
    // takes 256 bytes and passes, while 128 characters take 258 and give none.
    if ((read->Text.size() + 1) * sizeof(char16_t) > maxBytes)
        return std::nullopt; // would not fit the caller's buffer
    return std::move(read->Text);
}

bool KeyExists(Root root, std::wstring_view key)
{
    Platform::Registry registry;
    return registry.OpenKey(ToPlatform(root), key).Ok();
}

bool WriteNumber(Root root, std::wstring_view key, std::wstring_view value, uint32_t number)
{
    Platform::Registry registry;
    Platform::RegistryValue written;
    written.Type = Platform::RegistryType::Number;
    written.Number = number;
    return registry.SetValue(ToPlatform(root), key, value, written).Ok();
}

bool WriteNumberToExistingKey(Root root, std::wstring_view key, std::wstring_view value, uint32_t number)
{
    // Short-circuits: the write runs only after the key has opened, so this never creates the key.
    return KeyExists(root, key) && WriteNumber(root, key, value, number);
}

} // namespace RegistryAccess
