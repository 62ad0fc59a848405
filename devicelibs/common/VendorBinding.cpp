/*
 * Loads vendor libraries by name and looks up their functions, turning every failure into an
 * unloaded Library or a null address.
 */
#include "VendorBinding.h"

#include "platform/Text.h"

Platform::Library LoadVendorLibrary(std::string_view dllName)
{
    auto library = Platform::Library::Load(Platform::AnsiToWide(dllName));
    return library.Ok() ? std::move(library.Value()) : Platform::Library();
}

void* FindVendorFunction(const Platform::Library& library, const char* name)
{
    if (!name)
        return nullptr;
    auto address = library.GetFunction(name);
    return address.Ok() ? address.Value() : nullptr;
}
