// Finding, loading and unloading the agent's plug-in libraries.
//
// The plug-ins lie in the agent's own folder: the program folder, or the
// host folder that VEK_AGENT_PLUGIN_DIR names. Every shared library there is
// loaded once during the scan; a library that makes a host plug-in (asked
// first) or else a device plug-in stays loaded through the reference its
// plug-in holds, any other is unloaded again. A library that does not load,
// lacks InstanciateClass or answers null to both class names is skipped
// without a message.
//
// Called by the core's loader on the thread that configures the core.
#pragma once

#include "core/TDevicePlugins.h"
#include "core/THostPlugins.h"

#include <filesystem>
#include <string_view>

namespace VekAgent {

// VEK_AGENT_PLUGIN_DIR when set and not empty, else the program folder.
[[nodiscard]] std::filesystem::path GetPluginFolder();

// Scans folder for libraries and adds the plug-ins they make to the lists.
void LoadPlugins(
    const std::filesystem::path& folder, THostPlugins& hostPlugins, TDevicePlugins& devicePlugins);

// Loads the library once more and asks its InstanciateClass for className;
// on success the library's reference is stored in the object's module word
// and the public handle answered, else the extra reference is dropped and
// null answered.
[[nodiscard]] void* InstantiatePlugin(const std::filesystem::path& file, std::wstring_view className);

// Releases the object of a handle through its library's Release (when the
// library has one) and drops the library reference in its module word.
void UnloadPlugin(void* handle);

} // namespace VekAgent
