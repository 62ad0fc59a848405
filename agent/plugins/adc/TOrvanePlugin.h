// The ADC device plug-in ("Orvane"): makes the devices of the terminal's
// scanning service for the agent's device factory and describes them.
//
// Type names (case ignored): "COM..." (its first three characters) is the
// raw channel of the service, TOrvane, read back as "COM" with the baud rate
// as decimal text; "ADC", and "USB" unless its settings are "TCP", is the
// cable device Orvane::TDeviceUSB, read back as "ADC" with empty settings.
// Every other type is left to the next plug-in or the agent's own types.
//
// Made by the library's InstanciateClass, released by its Release; the
// agent calls it one call at a time.
#pragma once

#include "core/IDevicePlugin.h"

namespace VekAgent {

class TOrvanePlugin : public TDevicePlugin {
public:
    TDevice* CreateDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings) override;
    bool DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings) override;
};

} // namespace VekAgent
