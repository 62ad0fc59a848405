/*
 * The public constructor delegates with an idle time of 0, so such an interface never makes an
 * idle timer.
 */
#include "links/TInterfaceDirect.h"

namespace VekAgent {

TInterfaceDirect::TInterfaceDirect(std::wstring_view name, std::wstring_view deviceName)
    : TInterfaceDirect(name, deviceName, 0)
{
}

TInterfaceDirect::TInterfaceDirect(std::wstring_view name, std::wstring_view deviceName, uint32_t idleSeconds)
    : TInterface(name, idleSeconds)
    , m_deviceName(deviceName)
{
}

} // namespace VekAgent
