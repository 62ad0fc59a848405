// The Bluetooth device plug-in ("Brisko"): makes the agent's devices of type
// "BTVCOMM" (case ignored), a serial link to one peer over a virtual COM
// port of the terminal's Bluetooth stack (TBriskoExp), and describes them:
// the type and the peer's address (12 digits) as settings.
//
// Made by the library's InstanciateClass, released by its Release; the
// agent calls it one call at a time.
#pragma once

#include "core/IDevicePlugin.h"

namespace VekAgent {

class TBriskoExpPlugin : public TDevicePlugin {
public:
    TDevice* CreateDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings) override;
    bool DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings) override;
};

} // namespace VekAgent
