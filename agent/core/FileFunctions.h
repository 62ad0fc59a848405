// File and folder functions of the agent over terminal paths (backslashes,
// under the terminal root; see platform/TerminalPath.h). The command-file
// runner is their user. Every function reports by its result and never
// throws; an empty path stands for the null path where that has a meaning.
//
// Thread-safe: each works on the file system only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

// True when the path names a file or a folder.
bool PathExists(std::wstring_view path);

// Makes every missing folder along the path, the last component included.
// An empty path and a path naming an existing folder are accepted as they
// are; a folder that exists already on the way is no failure.
bool MakeFolderPath(std::wstring_view path);

// Without "*": deletes the one file and answers whether that succeeded. With
// "*" in it the path is a pattern ("\Folder\*.log"): every plain file that it
// matches is deleted, failures are passed over and the answer is true. A "?"
// alone does not make a pattern. An empty pattern answers false.
bool DeleteMatchingFiles(std::wstring_view pattern);

// The size and the three times of a file (or folder), the times in the
// terminal's local time as C calendar fields (year - 1900, month 0-11; the
// other fields 0). Each output may be null. False when nothing is found.
bool GetFileTimesAndSize(std::wstring_view path, uint64_t* size, std::tm* lastAccess,
                         std::tm* lastWrite, std::tm* creation);

// Renames or moves a file or folder; false when the target exists.
bool MoveFilePath(std::wstring_view from, std::wstring_view to);

// Appends the source file's contents to the destination, which is created,
// with its missing folders, when it does not exist. True when the whole
// source was copied; false, creating nothing, when the source is missing.
bool CopyFilePath(std::wstring_view source, std::wstring_view destination);
