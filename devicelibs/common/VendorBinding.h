// The terminal's vendor libraries as the device libraries reach them: loaded
// by their terminal file names through the platform's loader ("X.dll" is X.so
// or libX.so of the program folder, found without regard to case) and bound
// by function name.
//
// A missing library is an unloaded Library and a missing function binds to
// null: both are the ordinary "not available" path of every caller, never an
// error. Not for the system's own plug-ins.
#pragma once

#include "platform/Library.h"

#include <string_view>

// The library, or an unloaded one when it is missing or cannot be loaded.
[[nodiscard]] Platform::Library LoadVendorLibrary(std::string_view dllName);

[[nodiscard]] void* FindVendorFunction(const Platform::Library& library, const char* name);

// The function of that name, or null (also when the library is not loaded).
template <typename Function>
[[nodiscard]] Function BindVendor(const Platform::Library& library, const char* name)
{
    return reinterpret_cast<Function>(FindVendorFunction(library, name));
}
