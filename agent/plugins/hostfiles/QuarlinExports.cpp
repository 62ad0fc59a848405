// The exports of the file-transfer plug-in library "Quarlin".
#include "core/PluginExports.h"
#include "hostfiles/TQuarlinPlugin.h"

using namespace VekAgent;

extern "C" VEK_PLUGIN_EXPORT void* InstanciateClass(const wchar_t* className)
{
    return InstanciatePluginObject<TQuarlinPlugin>(className, kHostPluginClass);
}

extern "C" VEK_PLUGIN_EXPORT void Release(void* handle)
{
    ReleaseHostPluginObject(handle);
}
