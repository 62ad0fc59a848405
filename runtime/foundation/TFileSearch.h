// The search record of the directory walks (the directory listing uses it):
// a folder search that skips "." and ".." and tells "nothing found" apart from
// "could not search".
//
// Owned by one thread; Close (or the destructor) ends the search.
#pragma once

#include "platform/FileFind.h"
#include "platform/FileTime.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

struct TFileSearch {
    uint32_t Found = 0;                    // 1 when Data holds an entry
    std::optional<Platform::FileFind> Handle; // none when the search is closed
    Platform::FindData Data;

    void Close() { Handle.reset(); }
};

// Starts a search of pattern (a terminal path with a wildcard name). True when
// the search could start: with Found 1 on the first entry, or with Found 0
// when nothing matches (error 18). False for any other error (a missing
// folder, a bad name).
bool FindFirstEntry(std::wstring_view pattern, TFileSearch& search);

// The next entry. False when the search is closed, and at the end, where it
// closes the search; true otherwise, with Found telling whether Data holds an
// entry.
bool FindNextEntry(TFileSearch& search);

// A file time in the terminal's local time: tm_sec, tm_min, tm_hour, tm_mday,
// tm_mon from 0 and tm_year from 1900. False when it cannot be converted.
bool FileTimeToLocalTm(Platform::FileTime time, std::tm& out);
