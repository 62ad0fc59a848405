// The exports of the ADC device plug-in library "Orvane".
#include "adc/TOrvanePlugin.h"
#include "core/PluginExports.h"

using namespace VekAgent;

extern "C" VEK_PLUGIN_EXPORT void* InstanciateClass(const wchar_t* className)
{
    return InstanciatePluginObject<TOrvanePlugin>(className, kDevicePluginClass);
}

extern "C" VEK_PLUGIN_EXPORT void Release(void* handle)
{
    ReleaseDevicePluginObject(handle);
}
