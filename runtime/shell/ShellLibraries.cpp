/*
 * Loads a shell library by plain file name through Platform::Library and looks up its exports,
 * turning any failed lookup into null.
 */
#include "shell/ShellLibraries.h"

#include "platform/Text.h"

Platform::Result<Platform::Library> LoadShellLibrary(std::string_view dllName)
{
    // Either kind of path separator in the name is refused.
    if (dllName.empty() || dllName.find_first_of("/\\") != std::string_view::npos)
        return Platform::Error::ModuleNotFound;
    return Platform::Library::Load(Platform::AnsiToWide(dllName));
}

void* FindShellFunction(const Platform::Library& library, const char* name)
{
    auto address = library.GetFunction(name);
    return address.Ok() ? address.Value() : nullptr;
}
