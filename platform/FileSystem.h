// Operations on files and folders by terminal path.
//
// Each maps its paths with ToHostPath (platform/TerminalPath.h) and answers the
// terminal's error numbers:
//   2 file not found, 3 path not found (a missing folder on the way),
//   5 access denied (a read-only file deleted or overwritten, a folder where a
//     file was expected), 32 sharing violation (a file open in this process
//     without the share mode the operation needs), 39 disk full,
//   80 file exists (CopyFile without overwrite), 145 folder not empty,
//   183 already exists (CreateDirectory, MoveFile onto an existing name),
//   267 a file where a folder was expected.
// Attributes and times: see platform/FileStatus.h. Folder searches: FileFind.
//
// Thread-safe: every function works on the file system only.
#pragma once

#include "platform/FileStatus.h"
#include "platform/Result.h"

#include <cstdint>
#include <string_view>

namespace Platform {

enum class CopyMode { Overwrite, FailIfExists };
enum class MoveMode { FailIfExists, ReplaceFile };

[[nodiscard]] Result<FileStatus> GetFileStatus(std::wstring_view terminalPath);

// Deletes a file (not a folder).
[[nodiscard]] Status DeleteFile(std::wstring_view terminalPath);

// Renames or moves a file or folder; the target must not exist (183). A
// change of letter case only is a rename of the same entry. ReplaceFile moves
// a file over an existing file in one step (the old target is whole until the
// new one takes its name); the target must then be a file that could be
// deleted (5 read-only or a folder, 32 open without shared deletion).
[[nodiscard]] Status MoveFile(std::wstring_view from, std::wstring_view to, MoveMode mode = MoveMode::FailIfExists);

// Copies a file's content, read-only attribute and last-access and last-write
// times. The target is written beside itself as a temporary file, flushed and
// then renamed over the old one, so a failed copy leaves the old target whole.
[[nodiscard]] Status CopyFile(std::wstring_view from, std::wstring_view to, CopyMode mode);

[[nodiscard]] Status CreateDirectory(std::wstring_view terminalPath);
// Removes an empty folder.
[[nodiscard]] Status RemoveDirectory(std::wstring_view terminalPath);

// Only FileAttribute::ReadOnly has an effect: set, it clears every write
// permission bit; clear (Normal included), it gives the owner write permission.
[[nodiscard]] Status SetFileAttributes(std::wstring_view terminalPath, uint32_t attributes);

// Sets last-access and last-write times (a null pointer keeps one); the host
// cannot set a creation time, which is ignored.
[[nodiscard]] Status SetFileTimes(std::wstring_view terminalPath, const FileTime* creation,
    const FileTime* lastAccess, const FileTime* lastWrite);

} // namespace Platform
