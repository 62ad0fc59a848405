/*
 * Creates the Bluetooth serial device for type "BTVCOMM" and describes such a device back as that
 * type with its peer address as settings; any other type or device is declined.
 */
#include "bluetooth/TBriskoExpPlugin.h"

#include "bluetooth/TBriskoExp.h"

#include "platform/Text.h"

#include <new>

namespace VekAgent {

TDevice* TBriskoExpPlugin::CreateDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    if (Platform::EqualsNoCase(type, L"BTVCOMM"))
        return new (std::nothrow) TBriskoExp(name, settings);
    return nullptr;
}

bool TBriskoExpPlugin::DescribeDevice(const TDevice* device, std::wstring* type, std::wstring* settings)
{
    // The cast tells this plug-in's devices from all others; for any other device, false comes
    // back and type and settings are left untouched.
    const auto* bluetooth = dynamic_cast<const TBriskoExp*>(device);
    if (!bluetooth)
        return false;
    if (type)
        *type = L"BTVCOMM";
    if (settings)
        *settings = bluetooth->GetAddress();
    return true;
}

} // namespace VekAgent
