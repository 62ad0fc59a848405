// The exports of the Bluetooth device plug-in library "Brisko".
#include "bluetooth/TBriskoExpPlugin.h"
#include "core/PluginExports.h"

using namespace VekAgent;

extern "C" VEK_PLUGIN_EXPORT void* InstanciateClass(const wchar_t* className)
{
    return InstanciatePluginObject<TBriskoExpPlugin>(className, kDevicePluginClass);
}

extern "C" VEK_PLUGIN_EXPORT void Release(void* handle)
{
    ReleaseDevicePluginObject(handle);
}
