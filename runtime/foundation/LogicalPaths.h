// Helpers of logical-name resolution that need no alias table: what counts as
// an absolute name, the runtime's system folder, and the special folders that
// "<%NAME%>" names in a logical path.
//
// Special folders are fixed folders of the terminal root (terminal paths,
// without a trailing backslash). Folders that are views rather than folders
// (control panel, printers, recycle bin, "My Computer", the network) have no
// path: the query fails and the name is then taken as an ordinary alias.
//
//   number  name              folder
//   2       PROGRAMS          \Windows\Start Menu\Programs
//   3       CONTROLS          (none)
//   4       PRINTERS          (none)
//   5       PERSONAL          \My Documents
//   6       FAVORITES         \Windows\Favorites
//   7       STARTUP           \Windows\StartUp
//   8       RECENT            \Windows\Recent
//   9       SENDTO            \Windows\SendTo
//   10      BITBUCKET         (none)
//   11      STARTMENU         \Windows\Start Menu
//   13      MYMUSIC           \My Documents\My Music
//   16      DESKTOPDIRECTORY  \Windows\Desktop
//   17      DRIVES            (none)
//   18      NETWORK           (none)
//   19      NETHOOD           \Windows\NetHood
//   20      FONTS             \Windows\Fonts
//   21      TEMPLATES         \Windows\Templates
//   26      APPDATA           \Application Data
//   36      WINDOWS           \Windows
//   38      PROGRAM_FILES     \Program Files
//
// Thread-safe: the table is constant; the system folder reads the base folder
// under its own lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when the text has at least two characters and starts with a backslash.
[[nodiscard]] bool IsAbsolutePath(std::wstring_view text);

// The runtime's base folder followed by "System\".
[[nodiscard]] std::wstring GetSystemFolder();

// The special-folder number of a name of the table above (compared without
// regard to case, without percent signs); none for any other name.
[[nodiscard]] std::optional<int> FindSpecialFolderNumber(std::wstring_view name);

// The folder of a special-folder number, not created; none for a number
// without a folder.
[[nodiscard]] std::optional<std::wstring> GetSpecialFolderPath(int number);
