// The alias definer of the script's file-device settings and of the
// interpreter's start: checks the alias name and stores the alias.
//
// Any thread (the table locks itself).
#pragma once

#include <string_view>

class TPathAliases;

// False, and nothing stored, when name is empty or holds any of < > \ / * ?
// | or a double quote. Otherwise stores name (upper-cased by the table) with
// folder: "#FC", "#SC" and "#RD" (exactly) are the flash card's project
// folder, the storage card's folder and the RAM disk's data folder when the
// terminal has them (kept as written otherwise); a folder that begins with
// "." is the runtime's system folder followed by the rest; a folder that
// begins with "<" or is absolute is kept as written, a relative one is made a
// full path; a non-empty folder gets a trailing backslash. An existing alias
// of that name gets the new folder.
bool SetPathAlias(TPathAliases& aliases, std::wstring_view name, std::wstring_view folder);
