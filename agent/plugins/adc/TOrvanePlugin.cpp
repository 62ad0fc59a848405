/*
 * Maps the agent's device type names to the scanning service's two device classes and back.
 * CreateDevice matches on the type text with case ignored, and DescribeDevice recovers type and
 * settings from the object's dynamic class.
 */
#include "adc/TOrvanePlugin.h"

#include "adc/TDeviceUSB.h"
#include "adc/TOrvane.h"

#include "platform/Text.h"

#include <new>

namespace VekAgent {

TDevice* TOrvanePlugin::CreateDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    // Only the first three characters count, so "COM4" and "com" both make a TOrvane; shorter
    // types fall through to the other tests.
    if (type.size() >= 3 && Platform::EqualsNoCase(type.substr(0, 3), L"COM"))
        return new (std::nothrow) TOrvane(name, settings);
    // "USB" with the settings "TCP" is the agent's own network-only USB device.
    if ((Platform::EqualsNoCase(type, L"USB") && !Platform::EqualsNoCase(settings, L"TCP"))
        || Platform::EqualsNoCase(type, L"ADC"))
        return new (std::nothrow) Orvane::TDeviceUSB(name);
    return nullptr;
}

bool TOrvanePlugin::DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings)
{
    if (dynamic_cast<const Orvane::TDeviceUSB*>(device)) {
        if (type)
            *type = L"ADC";
        if (settings)
            settings->clear();
        return true;
    }
    const auto* adc = dynamic_cast<const TOrvane*>(device);
    if (!adc)
        return false;
    if (type)
        *type = L"COM";
    // The settings are rebuilt from the stored baud code, so a device made with unknown text reads
    // back as "115200".
    if (settings)
        *settings = std::to_wstring(TOrvane::BaudOfCode(adc->GetBaudCode()));
    return true;
}

} // namespace VekAgent
