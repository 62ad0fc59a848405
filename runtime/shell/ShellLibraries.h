// The libraries of the program folder that the shell binds by their terminal
// file names ("VekHAL.dll" is VekHAL.so or libVekHAL.so beside libvekplat),
// through the platform's loader.
//
// The shell loads only plain file names: a name with a folder ("..\x.dll",
// "/usr/lib/x.dll") is refused as a missing library, so nothing outside the
// program folder is ever loaded. A missing function is null: the ordinary
// "not available" path of every call site.
#pragma once

#include "platform/Library.h"

#include <string_view>

// ModuleNotFound for an empty name, a name with a folder or a missing library.
[[nodiscard]] Platform::Result<Platform::Library> LoadShellLibrary(std::string_view dllName);

// The export of that name, or null (also when nothing is loaded).
[[nodiscard]] void* FindShellFunction(const Platform::Library& library, const char* name);
