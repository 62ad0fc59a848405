/*
 * Converts between the bytes of a script variable and a registry value of the terminal. A key path
 * is split into one of four roots and the rest, and its key is created even for a read, through a
 * Platform::Registry made for each call. Type letters map to RegistryType, and texts pass through
 * the caller's code page. A read rebuilds the stored wide data with its terminators and then drops
 * the last one, so a multi-text {"a","b"} comes back as "a\0b\0". Two fixed queries read the
 * desktop auto-connect flag and look for a cellular line subkey.
 */
#include "shell/RegistryValues.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <vector>

namespace {

using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;
using Platform::RegistryValue;

// This table and kRoots are parallel: the name at index i selects kRoots[i], so both must keep the
// same order.
constexpr std::wstring_view kRootNames[] = {L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER", L"HKEY_CLASSES_ROOT",
    L"HKEY_USERS"};
constexpr RegistryRoot kRoots[] = {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser,
    RegistryRoot::ClassesRoot, RegistryRoot::Users};
// The longest subkey name HasCellularLine hands back; longer names are cut to this many bytes.
constexpr size_t kCellularLineBytes = 127;

struct KeyPath {
    RegistryRoot Root = RegistryRoot::LocalMachine;
    std::wstring_view Key;
};

// Splits at the first backslash; the root name must be one of the four.
std::optional<KeyPath> SplitKeyPath(std::wstring_view path)
{
    // Only the first backslash splits, so "HKEY_USERS\a\b" gives root Users and key "a\b". A bare
    // root name with no backslash is refused, and root names match in any case.
    const size_t slash = path.find(L'\\');
    if (slash == std::wstring_view::npos)
        return std::nullopt;
    const std::wstring_view rootName = path.substr(0, slash);
    for (size_t i = 0; i < std::size(kRootNames); ++i) {
        if (Platform::CompareNoCase(rootName, kRootNames[i]) == 0)
            return KeyPath{kRoots[i], path.substr(slash + 1)};
    }
    return std::nullopt;
}

// The key of a path, made when it is missing; none for a bad path or a key
// that cannot be made.
std::optional<KeyPath> MakeKey(Registry& registry, std::wstring_view keyPath)
{
    std::optional<KeyPath> path = SplitKeyPath(keyPath);
    // A key that cannot be created drops the path, so callers report it the same as a malformed
    // path.
    if (path && !registry.CreateKey(path->Root, path->Key))
        path.reset();
    return path;
}

// The items of a multi-text variable: split at zero bytes, the empty item
// after a last terminator dropped.
std::vector<std::wstring> MultiTextItems(std::string_view data, unsigned codePage)
{
    std::vector<std::wstring> items;
    size_t start = 0;
    // "a\0b" and "a\0b\0" both give "a" and "b", because a trailing zero leaves start at the end.
    // "a\0\0b" gives "a", "" and "b", since an empty item between two zero bytes is kept. Empty
    // data gives no items.
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string_view::npos)
            end = data.size();
        items.push_back(Platform::AnsiToWide(data.substr(start, end - start), codePage));
        start = end + 1;
    }
    return items;
}

// The wide data of a text value as the terminal stores it: the text and its
// terminator; a multi-text's items each with their terminator, then the
// closing one.
std::wstring StoredText(const RegistryValue& value)
{
    std::wstring stored;
    if (value.Type == RegistryType::MultiText) {
        for (const std::wstring& item : value.Texts) {
            stored += item;
            stored += L'\0';
        }
    } else {
        stored = value.Text;
    }
    // The closing terminator; for a multi-text this makes the double zero at the end of the list.
    stored += L'\0';
    return stored;
}

} // namespace

int WriteRegistryValue(std::wstring_view keyPath, std::wstring_view valueName, std::string_view typeLetter,
    std::string_view data, unsigned codePage)
{
    Registry registry;
    const std::optional<KeyPath> path = MakeKey(registry, keyPath);
    if (!path)
        return kRegistryBadKey;

    RegistryValue value;
    // Only a one-character letter counts, and case matters: "", "SS" and "s" all fall to the
    // default and give kRegistryBadType.
    const char letter = typeLetter.size() == 1 ? typeLetter[0] : 0;
    switch (letter) {
    case 'B':
        value.Type = RegistryType::Binary;
        value.Bytes.assign(data.begin(), data.end());
        break;
    case 'D':
        value.Type = RegistryType::Number;
        try {
            // The cast narrows the parsed value to 32 bits. A text that is not a number throws
            // TException, which becomes kRegistryBadType and stores nothing.
            value.Number = static_cast<uint32_t>(ParseInteger(data));
        } catch (const TException&) {
            return kRegistryBadType;
        }
        break;
    case 'E':
    case 'S':
        value.Type = letter == 'E' ? RegistryType::ExpandText : RegistryType::Text;
        value.Text = Platform::AnsiToWide(data, codePage);
        break;
    case 'M':
        // Every item keeps its terminator and the list its closing one.
        value.Type = RegistryType::MultiText;
        value.Texts = MultiTextItems(data, codePage);
        break;
    default:
        return kRegistryBadType;
    }
    return registry.SetValue(path->Root, path->Key, valueName, value) ? kRegistryDone : kRegistryWriteFailed;
}

int ReadRegistryValue(std::wstring_view keyPath, std::wstring_view valueName, std::string* typeLetter,
    std::string* data, unsigned codePage)
{
    Registry registry;
    // Reading creates a missing key as well; a missing value in it then gives kRegistryBadType.
    const std::optional<KeyPath> path = MakeKey(registry, keyPath);
    if (!path)
        return kRegistryBadKey;
    Platform::Result<RegistryValue> read = registry.GetValue(path->Root, path->Key, valueName);
    if (!read)
        return kRegistryBadType;

    const RegistryValue& value = read.Value();
    std::string letter;
    std::string bytes;
    switch (value.Type) {
    case RegistryType::Text:
    case RegistryType::ExpandText:
    case RegistryType::MultiText: {
        letter = value.Type == RegistryType::Text ? "S" : value.Type == RegistryType::ExpandText ? "E" : "M";
        const std::wstring stored = StoredText(value);
        // The stored data ends in one extra terminator that TextOfRegistryData leaves off: a text
        // "ab" is stored as "ab\0" and returned as "ab".
        bytes = TextOfRegistryData(stored, codePage);
        break;
    }
    case RegistryType::Binary:
        letter = "B";
        bytes.assign(value.Bytes.begin(), value.Bytes.end());
        break;
    case RegistryType::Number:
        letter = "D";
        // Written as unsigned decimal text, so a stored 0xFFFFFFFF reads back as "4294967295".
        bytes = std::to_string(value.Number);
        break;
    // Any other stored type is refused, and neither output is touched.
    default:
        return kRegistryBadType;
    }
    // Outputs are written only on success; either pointer may be null when the caller does not
    // need it.
    if (typeLetter != nullptr)
        *typeLetter = std::move(letter);
    if (data != nullptr)
        *data = std::move(bytes);
    return kRegistryDone;
}

std::string TextOfRegistryData(std::span<const wchar_t> data, unsigned codePage)
{
    // Data of less than one character has no terminator to leave off.
    const size_t characters = data.empty() ? 0 : data.size() - 1;
    // A span of three wide characters L"ab\0" converts only its first two, "ab".
    return Platform::WideToAnsi(std::wstring_view(data.data(), characters), codePage);
}

bool IsActiveSyncAutoConnect()
{
    Registry registry;
    Platform::Result<RegistryValue> value =
        registry.GetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct");
    // A missing value, or one that is not a number, counts as false.
    return value && value.Value().Type == RegistryType::Number && value.Value().Number == 1;
}

std::optional<std::string> HasCellularLine()
{
    Registry registry;
    // Which subkey counts as first depends on the order EnumerateSubKeys returns; a failed
    // enumeration gives none.
    Platform::Result<std::vector<std::wstring>> keys = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, L"Comm");
    if (!keys)
        return std::nullopt;
    for (const std::wstring& name : keys.Value()) {
        if (name.find(L"GPRS") != std::wstring::npos || name.find(L"Cellular Line") != std::wstring::npos) {
            std::string narrow = Platform::WideToAnsi(name);
            // The cut counts bytes of the narrow text, not characters.
            if (narrow.size() > kCellularLineBytes)
                narrow.resize(kCellularLineBytes);
            return narrow;
        }
    }
    return std::nullopt;
}
