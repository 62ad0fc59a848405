// The agent's device plug-ins in sort-key order (equal keys in load order).
// The device factory and the device read-back ask them before the agent's
// own device types; the first plug-in that knows a type or a device answers.
// Clear releases each plug-in through its own library and unloads it.
//
// Filled and emptied by the loader, the core's reset and its destruction;
// asked by the core's configuration calls, which do not run beside them.
#pragma once

#include "core/IDevicePlugin.h"
#include "core/TSortedList.h"

#include <string>
#include <string_view>

namespace VekAgent {

class TDevicePlugins : public TSortedList<TDevicePlugin*> {
public:
    TDevicePlugins() = default;
    ~TDevicePlugins() override { TDevicePlugins::Clear(); }

    // Releases and unloads every plug-in in list order, then empties the list.
    void Clear() override;
    // The first device a plug-in makes for the type (the caller owns it), else
    // null.
    [[nodiscard]] TDevice* CreateDevice(
        std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    // True when a plug-in knows the device; it wrote the type (when asked
    // for) and the settings.
    bool DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings);
};

} // namespace VekAgent
