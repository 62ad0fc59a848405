// The exports of the system-variable plug-in library "VekPlugin".
#include "core/PluginExports.h"
#include "hostsysvars/TSysVarPlugin.h"

using namespace VekAgent;

extern "C" VEK_PLUGIN_EXPORT void* InstanciateClass(const wchar_t* className)
{
    return InstanciatePluginObject<TSysVarPlugin>(className, kHostPluginClass);
}

extern "C" VEK_PLUGIN_EXPORT void Release(void* handle)
{
    ReleaseHostPluginObject(handle);
}
