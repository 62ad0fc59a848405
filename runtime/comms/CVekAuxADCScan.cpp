#include "comms/CVekAuxADCScan.h"

CVekAuxADCScan::CVekAuxADCScan(std::wstring_view name, std::wstring_view settings)
    : CVekAuxADC(name, L"SCANSVC", settings)
{
    m_valid = true;
}

bool CVekAuxADCScan::Write(std::span<const uint8_t> data)
{
    // Sending labels needs the service's label and key entries, which the
    // simulated terminal's service does not export: the write fails as on a
    // service without them.
    return false;
}
