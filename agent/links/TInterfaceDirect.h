// An interface for links that are always there (a cable, the USB link): it
// names the device under it and has nothing to bring up. Connect and
// Disconnect run the base's idle timer; the link is always connected.
//
// Owned by the core's TInterfaces; the device name is what the core's
// connect uses to pick the device of a direct-link protocol ("Default" when
// it is empty).
#pragma once

#include "links/TInterface.h"

#include <string>
#include <string_view>

namespace VekAgent {

class TInterfaceDirect : public TInterface {
public:
    TInterfaceDirect(std::wstring_view name, std::wstring_view deviceName);

protected:
    // For interfaces on a device that have an idle time (a modem).
    TInterfaceDirect(std::wstring_view name, std::wstring_view deviceName, uint32_t idleSeconds);

public:

    [[nodiscard]] bool IsConnected() override { return true; }
    [[nodiscard]] bool CheckLink() override { return true; }

    [[nodiscard]] const std::wstring& GetDeviceName() const { return m_deviceName; }

private:
    std::wstring m_deviceName;
};

} // namespace VekAgent
