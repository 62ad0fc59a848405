/*
 * Resolves script file names to full paths through a case-insensitive alias table. GetFullPath
 * trims the name and expands a leading "<alias>". It then splits off an "alias:" or "alias;"
 * prefix and takes the system folder, its parent or the DEFAULT alias as the folder. It resolves
 * again when the result starts with another alias reference. The table is a vector sorted by
 * upper-case name, searched by binary search under m_lock.
 */
#include "foundation/TPathAliases.h"

#include "foundation/LogicalPaths.h"
#include "platform/Text.h"

#include <algorithm>

namespace {

// A path alias whose path refers to another alias is resolved again; the
// expansion itself stops cycles, this only bounds a pathological chain.
constexpr int kMaxResolutionDepth = 16;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A leading "<...>" that ExpandAlias would work on.
bool HasAliasReference(std::wstring_view text)
{
    return !text.empty() && text.front() == L'<' && text.find(L'>') != std::wstring_view::npos;
}

} // namespace

std::wstring TPathAliases::GetFullPath(std::wstring_view name, bool literal) const
{
    return GetFullPath(name, literal, 0);
}

std::wstring TPathAliases::GetFullPath(std::wstring_view argument, bool literal, int depth) const
{
    std::wstring name(Trim(argument));

    // A two-character non-literal name gets an extension: "12" becomes "12.vek", "CU" becomes
    // "CU.dat".
    if (!literal && name.size() == 2)
        name += IsDigit(name[0]) && IsDigit(name[1]) ? L".vek" : L".dat";
    if (name.empty())
        return name;

    if (HasAliasReference(name)) {
        VisitedAliases visited;
        if (!ExpandAlias(name, visited))
            return std::wstring(argument); // a cycle: the caller's text as given
        // An expanded path is final unless it begins with ".\" or "..\", which still need the
        // system folder below.
        if (!StartsWith(name, L".\\") && !StartsWith(name, L"..\\"))
            return name;
    }

    if (!literal && name.size() < 2)
        return name;

    // An alias prefix before ":" or ";". A literal one-character name is an
    // alias on its own ("A" defines a folder as alias A's path), except "."
    // which stands for the system folder.
    std::wstring prefix;
    if (!literal || name.size() != 1 || name == L".") {
        size_t separator = name.find_first_of(L":;");
        if (separator != std::wstring::npos) {
            prefix = name.substr(0, separator);
            size_t rest = separator + 1;
            // The backslash after the separator is dropped only in names longer than two
            // characters: "DATA;\cu.dat" gives prefix "DATA" and name "cu.dat".
            if (name.size() > 2 && rest < name.size() && name[rest] == L'\\')
                ++rest;
            name.erase(0, rest);
        }
    } else {
        prefix = std::move(name);
        name.clear();
    }

    std::wstring folder;
    // An unknown prefix leaves the folder empty, so a relative name falls back to DEFAULT below.
    if (!prefix.empty() && !GetAlias(prefix, folder))
        folder.clear();

    if (StartsWith(name, L".\\") || (literal && name == L".")) {
        folder = GetSystemFolder();
        name.erase(0, 2);
    } else if (StartsWith(name, L"..\\") || (literal && name == L"..")) {
        // The base folder is the system folder's parent.
        std::wstring system = GetSystemFolder();
        folder = system;
        // Dropping the last character and cutting after the previous backslash gives the parent:
        // "C:\App\Sys\" yields "C:\App\".
        folder.pop_back();
        size_t last = folder.rfind(L'\\');
        if (last != std::wstring::npos)
            folder.erase(last + 1);
        else
            folder = system;
        name.erase(0, std::min<size_t>(3, name.size()));
    } else if (folder.empty() && !IsAbsolutePath(name)) {
        // If DEFAULT is missing too, the folder stays empty and the name is returned as it stands.
        GetAlias(L"DEFAULT", folder);
    }

    if (!folder.empty() && !name.empty() && name.front() == L'\\')
        name.erase(0, 1);

    std::wstring result = folder + name;
    // Nested resolution stops at depth 16; past that, the result is returned unexpanded.
    if (HasAliasReference(result) && depth < kMaxResolutionDepth)
        return GetFullPath(result, false, depth + 1);
    return result;
}

bool TPathAliases::ExpandAlias(std::wstring& name, VisitedAliases& visited) const
{
    if (!HasAliasReference(name))
        return true;

    size_t close = name.find(L'>');
    // The alias is the text between "<" and the first ">", and separators right after ">" are
    // skipped: "<DATA>\cu.dat" splits into "DATA" and "cu.dat".
    std::wstring alias = name.substr(1, close - 1);
    size_t restStart = close + 1;
    while (restStart < name.size()
        && (name[restStart] == L'\\' || name[restStart] == L';' || name[restStart] == L':'))
        ++restStart;
    std::wstring rest = name.substr(restStart);

    bool special = false;
    // A "%NAME%" alias names a special folder, whose path gets a trailing backslash. An unknown
    // one falls through to the ordinary lookup with the percent signs removed.
    if (alias.size() >= 2 && alias.front() == L'%' && alias.back() == L'%') {
        alias = alias.substr(1, alias.size() - 2);
        if (std::optional<int> number = FindSpecialFolderNumber(alias)) {
            if (std::optional<std::wstring> folder = GetSpecialFolderPath(*number)) {
                name = std::move(*folder);
                if (name.empty() || name.back() != L'\\')
                    name += L'\\';
                special = true;
            }
        }
    }

    if (!special) {
        // An alias already expanded in this chain means a cycle: with A set to "<B>" and B to
        // "<A>", the second visit to A returns false.
        bool seen = std::any_of(visited.begin(), visited.end(),
            [&](const std::wstring& earlier) { return Platform::EqualsNoCase(earlier, alias); });
        if (seen)
            return false;
        visited.push_back(alias);
        std::wstring path;
        // An unknown alias takes the DEFAULT path; if that is missing too, the path stays empty
        // and only the rest remains.
        if (!GetAlias(alias, path))
            GetAlias(L"DEFAULT", path);
        name = std::move(path);
    }

    name += rest;
    // The expanded text may start with another reference, so expansion repeats until none is left
    // or a cycle is found.
    return ExpandAlias(name, visited);
}

bool TPathAliases::GetAlias(std::wstring_view name, std::wstring& path) const
{
    // Names are stored upper-case, so the key is uppercased before the lock is taken.
    std::wstring upper = Platform::ToUpper(name);
    std::lock_guard guard(m_lock);
    const Entry* entry = FindEntry(upper);
    if (entry == nullptr)
        return false;
    path = entry->Path;
    return true;
}

void TPathAliases::SetAlias(std::wstring_view name, std::wstring_view path)
{
    std::wstring upper = Platform::ToUpper(name);
    std::lock_guard guard(m_lock);
    size_t index = LowerBound(upper);
    if (index < m_entries.size() && Platform::EqualsNoCase(m_entries[index]->Name, upper)) {
        m_entries[index]->Path = path;
    } else {
        // Inserting at the lower bound keeps the vector sorted for the binary search.
        m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index),
            std::make_unique<Entry>(Entry{std::move(upper), std::wstring(path)}));
    }
    m_generation.fetch_add(1, std::memory_order_release);
}

size_t TPathAliases::GetCount() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

const TPathAliases::Entry* TPathAliases::FindEntry(std::wstring_view upperName) const
{
    size_t index = LowerBound(upperName);
    if (index < m_entries.size() && Platform::EqualsNoCase(m_entries[index]->Name, upperName))
        return m_entries[index].get();
    return nullptr;
}

size_t TPathAliases::LowerBound(std::wstring_view name) const
{
    // The first entry that does not sort before name.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
        [](const std::unique_ptr<Entry>& entry, std::wstring_view key) {
            // Callers hold m_lock; the comparison ignores case, matching the stored upper-case
            // names.
            return Platform::CompareNoCase(entry->Name, key) < 0;
        });
    return static_cast<size_t>(it - m_entries.begin());
}
