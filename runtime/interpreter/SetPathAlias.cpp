/*
 * Checks an alias name, turns the folder into a path by its first characters (a medium code, a
 * leading dot, a "<", an absolute path, or else a relative path), and stores the path in the alias
 * table with a trailing backslash.
 */
#include "interpreter/SetPathAlias.h"

#include "foundation/LogicalPaths.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TPathAliases.h"
#include "shell/StorageFolders.h"

#include <string>

bool SetPathAlias(TPathAliases& aliases, std::wstring_view name, std::wstring_view folder)
{
    if (name.empty() || name.find_first_of(L"<>\\/*?|\"") != std::wstring_view::npos)
        return false;
    std::wstring path;
    if (folder == L"#FC" || folder == L"#SC" || folder == L"#RD") {
        // The medium's folder when the terminal has it; the code as written
        // otherwise.
        const bool found = folder == L"#FC" ? GetFlashCardFolder(path, true)
            : folder == L"#SC"              ? GetStorageCardFolder(path, false)
                                            : GetRamDiskFolder(path, true);
        if (!found)
            path = folder;
    } else if (!folder.empty() && folder[0] == L'.') {
        // Only one backslash after the dot is dropped, so ".\Data" and ".Data" both give the base
        // folder + "System\Data".
        std::wstring_view rest = folder.substr(1);
        if (!rest.empty() && rest[0] == L'\\')
            rest.remove_prefix(1);
        path = GetBaseFolder() + L"System\\" + std::wstring(rest);
    } else if ((!folder.empty() && folder[0] == L'<') || IsAbsolutePath(folder)) {
        path = folder;
    } else {
        path = aliases.GetFullPath(folder, true);
    }
    // The backslash is added only when the path is non-empty and lacks one, so a path already
    // ending in "\" is not doubled.
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    aliases.SetAlias(name, path);
    return true;
}
