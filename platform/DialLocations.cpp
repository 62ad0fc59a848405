/*
 * Reads and changes the terminal's dialling locations in the current user's registry, with each
 * call opening its own Registry. FindLocation turns a name into a location's number by scanning
 * the values under the Locations key. ReadNumber and WriteNumber handle CurrentLoc and HighLocID
 * under the Dial key. Adding writes the location first, and deleting removes it first.
 */
#include "platform/DialLocations.h"

#include "platform/Registry.h"
#include "platform/Text.h"

#include <charconv>
#include <cstdint>

namespace Platform {

namespace {

constexpr wchar_t kDialKey[] = L"ControlPanel\\Dial";
constexpr wchar_t kLocationsKey[] = L"ControlPanel\\Dial\\Locations";
// Limit on the summed UTF-16 size of the location's texts, each text counted with its terminator.
constexpr size_t kMaxLocationBytes = 1024; // a location's value as the terminal stores it (UTF-16)

bool ReadNumber(Registry& registry, std::wstring_view name, uint32_t& number)
{
    auto value = registry.GetValue(RegistryRoot::CurrentUser, kDialKey, name);
    // A missing value, or one of another type, counts as absent and leaves number unchanged.
    if (!value.Ok() || value->Type != RegistryType::Number)
        return false;
    number = value->Number;
    return true;
}

bool WriteNumber(Registry& registry, std::wstring_view name, uint32_t number)
{
    RegistryValue value;
    value.Type = RegistryType::Number;
    value.Number = number;
    return registry.SetValue(RegistryRoot::CurrentUser, kDialKey, name, value).Ok();
}

// The identifier of the location of that name.
bool FindLocation(Registry& registry, std::wstring_view name, uint32_t& identifier)
{
    auto values = registry.EnumerateValues(RegistryRoot::CurrentUser, kLocationsKey);
    if (!values.Ok())
        return false;
    for (const std::wstring& valueName : *values) {
        // Value names longer than 64 characters are skipped without being read.
        if (valueName.size() > 64)
            continue;
        auto value = registry.GetValue(RegistryRoot::CurrentUser, kLocationsKey, valueName);
        if (!value.Ok() || value->Type != RegistryType::MultiText || value->Texts.empty()
            || value->Texts.front() != name)
            continue;
        // The first value whose name text matches decides the result. Its value name must parse
        // whole as a decimal uint32, so a match named "12a" gives false without looking further.
        const std::string digits = WideToUtf8(valueName);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), identifier);
        return error == std::errc() && end == digits.data() + digits.size();
    }
    return false;
}

} // namespace

bool GetCurrentDialLocation(std::wstring& name)
{
    Registry registry;
    uint32_t current = 0;
    if (!ReadNumber(registry, L"CurrentLoc", current))
        return false;
    auto value = registry.GetValue(RegistryRoot::CurrentUser, kLocationsKey, std::to_wstring(current));
    if (!value.Ok() || value->Type != RegistryType::MultiText || value->Texts.empty())
        return false;
    size_t bytes = 0;
    // Example: "Home", "G", "G", "G" counts (5 + 2 + 2 + 2) * 2 = 22 bytes.
    for (const std::wstring& text : value->Texts)
        bytes += (text.size() + 1) * 2;
    if (bytes > kMaxLocationBytes)
        return false;
    name = value->Texts.front();
    return true;
}

bool SelectDialLocation(std::wstring_view name)
{
    Registry registry;
    uint32_t identifier = 0;
    return FindLocation(registry, name, identifier) && WriteNumber(registry, L"CurrentLoc", identifier);
}

bool AddDialLocation(std::wstring_view name, MakeCurrent makeCurrent)
{
    Registry registry;
    uint32_t identifier = 0;
    if (!ReadNumber(registry, L"HighLocID", identifier))
        return false;
    RegistryValue value;
    value.Type = RegistryType::MultiText;
    value.Texts = { std::wstring(name), L"G", L"G", L"G" };
    // The writes stop at the first failure. With HighLocID 3, value "3" is written, then
    // CurrentLoc if asked, then HighLocID 4. A later failure leaves the location in place.
    return registry.SetValue(RegistryRoot::CurrentUser, kLocationsKey, std::to_wstring(identifier), value).Ok()
        && (makeCurrent == MakeCurrent::No || WriteNumber(registry, L"CurrentLoc", identifier))
        && WriteNumber(registry, L"HighLocID", identifier + 1);
}

bool DeleteDialLocation(std::wstring_view name)
{
    Registry registry;
    uint32_t identifier = 0;
    if (!FindLocation(registry, name, identifier))
        return false;
    if (!registry.DeleteValue(RegistryRoot::CurrentUser, kLocationsKey, std::to_wstring(identifier)).Ok())
        return false;
    uint32_t high = 0;
    // A missing HighLocID or CurrentLoc is not a failure. If either write fails, the location is
    // already gone. Deleting 3 while HighLocID is 4 lowers HighLocID to 3.
    if (ReadNumber(registry, L"HighLocID", high) && high == identifier + 1 && !WriteNumber(registry, L"HighLocID", identifier))
        return false;
    uint32_t current = 0;
    if (ReadNumber(registry, L"CurrentLoc", current) && current == identifier && !WriteNumber(registry, L"CurrentLoc", 0))
        return false;
    return true;
}

} // namespace Platform
