// The object a device plug-in library hands the agent: it makes devices of
// types the agent does not know itself and describes the devices it made.
//
// IDevicePlugin is the table of operations; TDevicePlugin adds the head's two
// further words, the sort key (2 for every device plug-in) and the module
// word that the agent fills (see THostPlugin.h for the head and the public
// handle). Made by its library, kept by the agent in TDevicePlugins while the
// agent runs, released through the same library. CreateDevice and
// DescribeDevice run on RPC worker threads and at configuration; the agent
// calls them one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VekAgent {

class TDevice;

class IDevicePlugin {
public:
    IDevicePlugin() = default;
    IDevicePlugin(const IDevicePlugin&) = delete;
    IDevicePlugin& operator=(const IDevicePlugin&) = delete;
    virtual ~IDevicePlugin() = default;
    // True when this plug-in orders strictly before other.
    virtual bool Compare(const IDevicePlugin* other) const = 0;
    // A new device of a type this plug-in knows (the caller owns it), else
    // null.
    virtual TDevice* CreateDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
        = 0;
    // True when device is one of this plug-in's: writes its type name (when
    // type is given) and its settings text; false and nothing written
    // otherwise.
    virtual bool DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings) = 0;
};

class TDevicePlugin : public IDevicePlugin {
public:
    static constexpr intptr_t kSortKey = 2;

    bool Compare(const IDevicePlugin* other) const override
    {
        return m_sortKey < static_cast<const TDevicePlugin*>(other)->m_sortKey;
    }

    [[nodiscard]] void* GetHandle() { return &m_module; }
    [[nodiscard]] static TDevicePlugin* FromHandle(void* handle)
    {
        if (!handle)
            return nullptr;
        return reinterpret_cast<TDevicePlugin*>(static_cast<void**>(handle) - 2);
    }

private:
    intptr_t m_sortKey = kSortKey;
    void* m_module = nullptr; // set by the agent when it loads the plug-in
};

} // namespace VekAgent
