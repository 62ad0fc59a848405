// The path alias table and the resolver of logical file names.
//
// A logical name is what scripts, configuration files and hosts hand to the
// runtime: a two-character data-file or program name ("AB" -> "AB.dat",
// "12" -> "12.vek"), a name behind an alias in angle brackets
// ("<DATA>\x.txt", "<%PERSONAL%>notes.txt"), a name behind an alias and a
// colon or semicolon ("DATA:x.txt"), a name relative to the system folder
// (".\x") or to the base folder ("..\x"), or an absolute name ("\Temp\x").
// GetFullPath turns it into a full terminal path; everything else without a
// folder resolves against the alias "DEFAULT".
//
// Aliases are stored upper-cased, sorted without regard to case; a stored
// non-empty path ends with a backslash (the definer adds it). An alias whose
// path starts with another alias in angle brackets is expanded in turn; a
// cycle (A -> <B>, B -> <A>) never loops: the caller's argument comes back
// unchanged. An unknown alias in angle brackets means "DEFAULT"; an unknown
// alias before ":" or ";" means no folder.
//
// Owned by the interpreter, alive as long as it is. Any thread may resolve
// names: every look-up and insertion takes the table lock; a resolution holds
// no lock between its look-ups, so a concurrent definition is seen or not, as
// a whole. Entries are never removed one by one.
//
// Not for: checking alias names (the definer refuses bad ones) or mapping
// terminal paths to host paths (platform/TerminalPath.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TPathAliases {
public:
    struct Entry {
        std::wstring Name; // upper-cased
        std::wstring Path; // ends with a backslash unless empty
    };

    // The alias names one resolution has expanded, to stop cycles.
    using VisitedAliases = std::vector<std::wstring>;

    TPathAliases() = default;
    TPathAliases(const TPathAliases&) = delete;
    TPathAliases& operator=(const TPathAliases&) = delete;

    // The full path of a logical name. literal is set when the name is a
    // folder being defined: no default extension, one-character names stay
    // alias references, and "." and ".." may stand alone.
    [[nodiscard]] std::wstring GetFullPath(std::wstring_view name, bool literal) const;

    // True and the entry's path in path when the alias exists (name
    // upper-cased first); false leaves path untouched.
    bool GetAlias(std::wstring_view name, std::wstring& path) const;

    // Inserts the alias (name upper-cased) or replaces its path, under the
    // table lock. The definer checks names and paths before.
    void SetAlias(std::wstring_view name, std::wstring_view path);

    // Replaces a leading "<alias>" (recursively) in name; false on a cycle.
    bool ExpandAlias(std::wstring& name, VisitedAliases& visited) const;

    [[nodiscard]] size_t GetCount() const;
    // Moves with every SetAlias (after the change): a resolution made while
    // it stood still still holds for a name that no special folder or
    // system folder takes part in.
    [[nodiscard]] uint64_t GetGeneration() const { return m_generation.load(std::memory_order_acquire); }

private:
    // Both run under the caller's lock.
    [[nodiscard]] const Entry* FindEntry(std::wstring_view upperName) const;
    [[nodiscard]] size_t LowerBound(std::wstring_view name) const;

    [[nodiscard]] std::wstring GetFullPath(std::wstring_view name, bool literal, int depth) const;

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Entry>> m_entries; // guarded by m_lock; sorted by name, no case
    std::atomic<uint64_t> m_generation{0};
};
