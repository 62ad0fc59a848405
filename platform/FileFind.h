// A folder search, as the terminal's file search: a pattern "\Folder\mask"
// whose mask may hold "*" (any run of characters) and "?" (one character),
// matched without regard to case; "*.*" matches every name, with or without
// a dot.
//
// First takes a snapshot of the matching entries (names in case-insensitive
// order, each with its status), so entries deleted during the walk are still
// reported and entries added are not. "." and ".." are never reported, nor the
// run folder in the root.
//
// Errors: 3 when the folder is missing, 18 (no more files) when nothing
// matches and from Next at the end, 2 for an empty mask.
//
// A value owned by one thread; Close (or the destructor) ends the search.
#pragma once

#include "platform/FileStatus.h"
#include "platform/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct FindData {
    std::wstring Name; // the entry's name, without its folder
    uint32_t Attributes = 0;
    FileTime CreationTime;
    FileTime LastAccessTime;
    FileTime LastWriteTime;
    uint64_t Size = 0;

    [[nodiscard]] bool IsDirectory() const { return (Attributes & FileAttribute::Directory) != 0; }
    // A folder that a tree walk may enter: a real one, not a link to one.
    [[nodiscard]] bool IsWalkableFolder() const
    {
        return IsDirectory() && (Attributes & FileAttribute::Link) == 0;
    }
};

class FileFind {
public:
    FileFind() = default;

    // Starts a search, positioned on the first match.
    [[nodiscard]] static Result<FileFind> First(std::wstring_view pattern);

    [[nodiscard]] bool IsOpen() const { return m_open; }
    // The entry the search stands on.
    [[nodiscard]] const FindData& GetData() const { return m_entries[m_index]; }
    // Moves to the next match; NoMoreFiles (18) after the last.
    [[nodiscard]] Status Next();
    void Close();

    // The terminal's wildcard match of one name, without regard to case.
    [[nodiscard]] static bool MatchesMask(std::wstring_view name, std::wstring_view mask);

private:
    bool m_open = false;
    size_t m_index = 0;
    std::vector<FindData> m_entries;
};

} // namespace Platform
