// The device's navigator menu, the XML file "\Platform\navigator.xml" of the
// terminal root, in which the launcher and the installation library keep an
// entry that starts the launcher:
//
//   <navigator><menu> ... <item><name>VEK</name><command>PATH</command></item> ... </menu></navigator>
//
// Commands compare without regard to case, on their first 1024 characters. A
// new entry goes before the menu's third child (at the end of a shorter
// menu). A file that is missing or no XML, or that has no menu, is left as it
// is; a changed file is replaced whole (a temporary and a rename). Comments
// and the rest of the file are kept.
//
// Any thread; two programs editing the file at once may lose one's change
// (the last replacement wins), as on the terminal.
#pragma once

#include <string_view>

inline constexpr wchar_t kNavigatorFile[] = L"\\Platform\\navigator.xml";

enum class NavigatorChange {
    Unchanged, // the entry was there already (register) or was not there (unregister)
    Changed,   // an entry was added, or every matching entry removed, and the file saved
    Failed,    // no file, no XML, no menu, or the save failed: the file is as it was
};

// Adds an entry for the command unless one is there.
NavigatorChange RegisterNavigatorItem(std::wstring_view commandPath);
// Removes every entry whose command is that path.
NavigatorChange UnregisterNavigatorItem(std::wstring_view commandPath);
