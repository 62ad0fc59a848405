/*
 * Loads plug-in libraries from a folder and ties each plug-in object to the library that made it.
 * LoadPlugins holds one reference per library while InstantiatePlugin loads it again and keeps
 * that second reference in the object's module word. UnloadPlugin later releases the object
 * through that same library and drops the reference. The host and device lists unload each of
 * their plug-ins in Clear, and the device list asks its plug-ins in list order.
 */
#include "core/PluginLoading.h"

#include "core/PluginExports.h"

#include "platform/Library.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace VekAgent {

namespace {

// The module word of a handle holds the library reference the plug-in keeps.
Platform::Library*& ModuleWord(void* handle)
{
    // The handle points at the module word itself, so that word is read and written straight
    // through the handle.
    return *static_cast<Platform::Library**>(handle);
}

bool IsLibraryFile(const std::filesystem::path& path)
{
    // The extension is compared ignoring case, so ".SO" counts too.
    return Platform::AnsiEqualsNoCase(path.extension().string(), ".so");
}

std::wstring ToLoadName(const std::filesystem::path& file)
{
    return Platform::Utf8ToWide(file.string());
}

} // namespace

std::filesystem::path GetPluginFolder()
{
    // An empty value falls back to the program folder, as an unset one does.
    const char* folder = std::getenv("VEK_AGENT_PLUGIN_DIR");
    if (folder && *folder)
        return folder;
    return Platform::GetProgramFolder();
}

void* InstantiatePlugin(const std::filesystem::path& file, std::wstring_view className)
{
    auto library = Platform::Library::Load(ToLoadName(file));
    if (!library)
        return nullptr;
    auto function = library->GetFunction("InstanciateClass");
    if (!function)
        return nullptr;
    const std::wstring name(className);
    // The name is copied so the plug-in gets a null-terminated text, which a string_view need not
    // be.
    void* handle = reinterpret_cast<InstanciateClassFunction>(*function)(name.c_str());
    if (!handle)
        return nullptr;
    // The library moves to the heap so it outlives this call; on each earlier return the local
    // reference is dropped and the extra load undone.
    ModuleWord(handle) = new Platform::Library(std::move(*library));
    return handle;
}

void UnloadPlugin(void* handle)
{
    if (!handle)
        return;
    Platform::Library* library = ModuleWord(handle);
    if (!library)
        return;
    if (auto release = library->GetFunction("Release"))
        reinterpret_cast<ReleaseFunction> (*release)(handle);
    delete library; // unloads: the object is gone or was never released
}

void LoadPlugins(
    const std::filesystem::path& folder, THostPlugins& hostPlugins, TDevicePlugins& devicePlugins)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : entries) {
        std::error_code kindError;
        if (entry.is_regular_file(kindError) && IsLibraryFile(entry.path()))
            files.push_back(entry.path());
    }
    for (const auto& file : files) {
        // Held during both questions, so the library is loaded once per scan.
        auto scanned = Platform::Library::Load(ToLoadName(file));
        if (!scanned)
            continue;
        // A library yields at most one plug-in: the device class is tried only when the host class
        // answers null.
        if (void* handle = InstantiatePlugin(file, kHostPluginClass))
            hostPlugins.Add(THostPlugin::FromHandle(handle), false);
        else if (void* device = InstantiatePlugin(file, kDevicePluginClass))
            devicePlugins.Add(TDevicePlugin::FromHandle(device), false);
    }
}

void THostPlugins::Clear()
{
    for (TNode* node = GetHead(); node; node = node->GetNext())
        UnloadPlugin(node->GetItem()->GetHandle());
    TSortedList<THostPlugin*>::Clear();
}

void TDevicePlugins::Clear()
{
    for (TNode* node = GetHead(); node; node = node->GetNext())
        UnloadPlugin(node->GetItem()->GetHandle());
    TSortedList<TDevicePlugin*>::Clear();
}

TDevice* TDevicePlugins::CreateDevice(
    std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    // The first plug-in in list order that makes the device wins; the ones after it are not asked.
    for (TNode* node = GetHead(); node; node = node->GetNext())
        if (TDevice* device = node->GetItem()->CreateDevice(name, type, settings))
            return device;
    return nullptr;
}

bool TDevicePlugins::DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings)
{
    for (TNode* node = GetHead(); node; node = node->GetNext())
        if (node->GetItem()->DescribeDevice(device, type, settings))
            return true;
    return false;
}

} // namespace VekAgent
