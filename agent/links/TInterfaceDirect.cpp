#include "links/TInterfaceDirect.h"

namespace VekAgent {

TInterfaceDirect::TInterfaceDirect(std::wstring_view name, std::wstring_view deviceName)
    : TInterface(name, 0)
    , m_deviceName(deviceName)
{
}

} // namespace VekAgent
