#include "shell/ModuleResources.h"

#include "shell/CHalBinding.h"
#include "shell/HalLibrary.h"
#include "shell/ShellLibraries.h"

#include "platform/Text.h"

#include <mutex>
#include <optional>
#include <string>

namespace {

using FindResourceFunction = const uint8_t* (*)(const char* kind, uint32_t id, uint32_t* size);

std::mutex g_lock;
std::optional<Platform::Library> g_resourceLibrary; // guarded by g_lock; tried once

// The resource library, loaded at the first question (its version or a
// resource) and kept: loading it is dear, and it is asked again soon. It
// stays loaded for the process once loaded: it holds data and functions
// only, and unloading it at the end did nothing but unmap its pages.
// g_lock held.
const Platform::Library& ResourceLibraryLocked()
{
    if (!g_resourceLibrary) {
        auto loaded = LoadShellLibrary(kResourceLibraryName);
        if (loaded.Ok())
            loaded.Value().KeepLoaded();
        g_resourceLibrary.emplace(loaded.Ok() ? std::move(loaded.Value()) : Platform::Library());
    }
    return *g_resourceLibrary;
}

std::vector<uint8_t> FindIn(const Platform::Library& library, std::string_view kind, uint32_t id)
{
    auto find = reinterpret_cast<FindResourceFunction>(FindShellFunction(library, "VekFindResource"));
    if (find == nullptr)
        return {};
    const std::string name(kind);
    uint32_t size = 0;
    const uint8_t* bytes = find(name.c_str(), id, &size);
    return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

} // namespace

std::vector<uint8_t> FindModuleResource(ResourceModule module, std::string_view kind, uint32_t id)
{
    if (module == ResourceModule::HalLibrary)
        return BindHalLibrary() ? FindIn(GetHalBinding().GetLibrary(), kind, id) : std::vector<uint8_t>();
    std::lock_guard lock(g_lock);
    return FindIn(ResourceLibraryLocked(), kind, id);
}

std::wstring GetResourceLibraryVersion()
{
    using NarrowVersionFunction = char* (*)(char* buffer);
    std::lock_guard lock(g_lock);
    const Platform::Library& library = ResourceLibraryLocked();
    if (!library.IsLoaded())
        return L"n/a";
    auto getVersion = reinterpret_cast<NarrowVersionFunction>(FindShellFunction(library, "GetDllVersion"));
    if (getVersion == nullptr)
        return L"n/a";
    char buffer[64] = {};
    (void)getVersion(buffer);
    buffer[sizeof buffer - 1] = '\0';
    return Platform::AnsiToWide(buffer);
}

void ReleaseResourceLibrary()
{
    std::lock_guard lock(g_lock);
    g_resourceLibrary.reset();
}
