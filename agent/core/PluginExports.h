// The two functions every plug-in library exports, and helpers that a
// plug-in library's exports call.
//
//   extern "C" VEK_PLUGIN_EXPORT void* InstanciateClass(const wchar_t* className);
//   extern "C" VEK_PLUGIN_EXPORT void Release(void* handle);
//
// InstanciateClass answers the public handle of a new object when the class
// name (case ignored) is the library's one class name, "THostPlugin" or
// "TDevicePlugin", else null (also when memory runs out). Release destroys
// the object of a handle once; a null handle does nothing. The agent asks
// every library for "THostPlugin" first, then for "TDevicePlugin".
#pragma once

#include "core/IDevicePlugin.h"
#include "core/THostPlugin.h"

#include "platform/Text.h"

#include <new>
#include <string_view>

#define VEK_PLUGIN_EXPORT __attribute__((visibility("default")))

namespace VekAgent {

constexpr std::wstring_view kHostPluginClass = L"THostPlugin";
constexpr std::wstring_view kDevicePluginClass = L"TDevicePlugin";

using InstanciateClassFunction = void* (*)(const wchar_t* className);
using ReleaseFunction = void (*)(void* handle);

// A new T for InstanciateClass when className names expected.
template <typename T> void* InstanciatePluginObject(const wchar_t* className, std::wstring_view expected)
{
    if (!className || !Platform::EqualsNoCase(className, expected))
        return nullptr;
    T* object = new (std::nothrow) T();
    return object ? object->GetHandle() : nullptr;
}

inline void ReleaseHostPluginObject(void* handle)
{
    delete THostPlugin::FromHandle(handle);
}

inline void ReleaseDevicePluginObject(void* handle)
{
    delete TDevicePlugin::FromHandle(handle);
}

} // namespace VekAgent
