#include "interpreter/SetPathAlias.h"

#include "foundation/LogicalPaths.h"
#include "foundation/TPathAliases.h"

#include <string>

bool SetPathAlias(TPathAliases& aliases, std::wstring_view name, std::wstring_view folder)
{
    if (name.empty() || name.find_first_of(L"<>\\/*?|\"") != std::wstring_view::npos)
        return false;
    std::wstring path;
    if ((!folder.empty() && folder[0] == L'<') || IsAbsolutePath(folder))
        path = folder;
    else
        path = aliases.GetFullPath(folder, true);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    aliases.SetAlias(name, path);
    return true;
}
