// Terminal paths and the host paths that stand for them.
//
// Every path the system handles is a terminal path in the terminal's own
// syntax: backslashes, no drive, letter case ignored ("\My Documents\A.DAT").
// This is the one place that turns them into host paths under the terminal
// root (platform/TerminalRoot.h) and back:
//
// - "\" and "/" separate components; a path without a leading "\" counts from
//   the root too (the terminal has no current folder).
// - "." is dropped and ".." goes up one folder, but never above the root:
//   "\..\..\etc\passwd" is <root>/etc/passwd.
// - A component that does not exist in exactly the given case is looked up
//   without regard to case (the first match in byte order of the host names,
//   so the answer is stable); a component that does not exist at all keeps the
//   case it was given, so a new file is created as the caller spelled it.
// - Refused with a clear error, never mapped: an empty path (3), a host
//   absolute path starting with "/" (161), a drive letter or a device name such
//   as "COM1:" (161; the serial layer maps devices), a network path "\\server"
//   (161), a NUL or a wildcard in a component (123), a component longer than
//   255 bytes or a path longer than 4095 bytes on the host (206), a path
//   that a symbolic link inside the root leads outside it (5), and a path into
//   the run folder "\.vekrun" (5, in any letter case and by any link): its
//   files are the state the processes of the terminal share.
// - Symbolic links are followed on every component, the last one included and
//   whether its target exists or not (a link to a file yet to be created): the
//   path is refused when the folder that holds its entry or the entry's target
//   lies outside the root or in the run folder. The links are those found at
//   the time of the call; ResolveHostPath gives the link-free path that opens
//   can hold to it (File refuses a link that appeared since). The root's own
//   links (the root set as a link, or below one) are resolved once for the
//   root set (SetTerminalRoot), as long as the root exists.
// - Names are UTF-8 on the host.
//
// Thread-safe: it reads the file system and the terminal root only.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Platform {

// The run folder's name in the root (platform/TerminalRoot.h).
inline constexpr wchar_t kRunFolderName[] = L".vekrun";
// True for the run folder's name in any letter case.
[[nodiscard]] bool IsRunFolderName(std::wstring_view name);

// Longest host path and host name component that the mapping produces (bytes).
inline constexpr size_t kMaxHostPathBytes = 4095;
inline constexpr size_t kMaxHostNameBytes = 255;

// The host path under the terminal root that stands for terminalPath.
[[nodiscard]] Result<std::filesystem::path> ToHostPath(std::wstring_view terminalPath);

// A terminal path mapped under the root, and where its links lead.
struct ResolvedHostPath {
    // The path as ToHostPath answers it: the root as it was set, the names as
    // found, links not followed. Names the entry itself (for delete, rename,
    // listings and messages).
    std::filesystem::path Host;
    // The same file with every symbolic link followed, the last component's
    // included, under the root with its own links resolved: a path that holds
    // no link (for opens and for changes to the file's content or status).
    std::filesystem::path Target;
};
[[nodiscard]] Result<ResolvedHostPath> ResolveHostPath(std::wstring_view terminalPath);

// The terminal path ("\A\B", "\" for the root) of a host path under the root;
// InvalidParameter (87) for a host path outside the root.
[[nodiscard]] Result<std::wstring> ToTerminalPath(const std::filesystem::path& hostPath);

// Splits a terminal path at its last separator: the folder part keeps the
// separator ("\A\B\" of "\A\B\*.txt"; empty when there is none), the name part
// is the rest. Used by searches, whose last component is a wildcard mask.
struct TerminalPathParts {
    std::wstring Folder;
    std::wstring Name;
};
[[nodiscard]] TerminalPathParts SplitTerminalPath(std::wstring_view terminalPath);

} // namespace Platform
