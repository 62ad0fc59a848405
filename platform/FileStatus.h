// What the platform layer reports about a file or folder.
//
// Attributes keep the terminal's bit values, with this meaning on the host:
//   ReadOnly  0x01  the entry has no write permission bit (user, group, other)
//   Hidden    0x02  the name begins with "."
//   Directory 0x10  the entry is a folder
//   Archive   0x20  set on every plain file
//   Normal    0x80  none of the above (neither a folder nor a plain file)
//   Link     0x400  (searches only) the entry is a symbolic link; the other
//                   bits describe what it leads to. Tree walks do not go
//                   through linked folders, so a link cannot make them loop.
// Setting attributes changes only ReadOnly (the write bits); the others follow
// from the name and the kind of entry.
//
// Times: last write = mtime, last access = atime, creation = the birth time
// when the file system reports one, else mtime.
#pragma once

#include "platform/FileTime.h"
#include "platform/Result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>

namespace Platform {

namespace FileAttribute {
inline constexpr uint32_t ReadOnly = 0x01;
inline constexpr uint32_t Hidden = 0x02;
inline constexpr uint32_t System = 0x04;
inline constexpr uint32_t Directory = 0x10;
inline constexpr uint32_t Archive = 0x20;
inline constexpr uint32_t Normal = 0x80;
inline constexpr uint32_t Link = 0x400;
} // namespace FileAttribute

struct FileStatus {
    uint64_t Size = 0; // bytes; 0 for a folder
    uint32_t Attributes = 0;
    FileTime CreationTime;
    FileTime LastAccessTime;
    FileTime LastWriteTime;

    [[nodiscard]] bool IsDirectory() const { return (Attributes & FileAttribute::Directory) != 0; }
    [[nodiscard]] bool IsReadOnly() const { return (Attributes & FileAttribute::ReadOnly) != 0; }
};

// Status of a host path (symbolic links followed) and of an open descriptor.
// The name decides the hidden attribute.
[[nodiscard]] Result<FileStatus> StatHostPath(const std::filesystem::path& hostPath);
[[nodiscard]] Result<FileStatus> StatDescriptor(int fd, const std::filesystem::path& hostPath);

// The host's times to set, last access then last write, as futimens and
// utimensat take them; a null time leaves that one as it is. The host keeps
// no creation time to set.
void ToHostTimes(const FileTime* lastAccess, const FileTime* lastWrite, std::timespec (&times)[2]);

} // namespace Platform
