#include "adc/TOrvanePlugin.h"

#include "adc/TOrvane.h"

#include "platform/Text.h"

#include <new>

namespace VekAgent {

TDevice* TOrvanePlugin::CreateDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    if (type.size() >= 3 && Platform::EqualsNoCase(type.substr(0, 3), L"COM"))
        return new (std::nothrow) TOrvane(name, settings);
    return nullptr;
}

bool TOrvanePlugin::DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings)
{
    const auto* adc = dynamic_cast<const TOrvane*>(device);
    if (!adc)
        return false;
    if (type)
        *type = L"COM";
    if (settings)
        *settings = std::to_wstring(TOrvane::BaudOfCode(adc->GetBaudCode()));
    return true;
}

} // namespace VekAgent
