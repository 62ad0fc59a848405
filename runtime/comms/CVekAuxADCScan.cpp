/*
 * Exposes the ADC service's label channel as a write-only device that is always valid; Write sends
 * the bytes as label text with a ten-second time-out.
 */
#include "comms/CVekAuxADCScan.h"

#include "comms/AdcLabelText.h"

namespace {

constexpr int32_t kLabelTimeoutMs = 10000;

} // namespace

uint8_t CVekAuxADCScan::LabelTypeOf(std::string_view name)
{
    return AdcLabelTypeOf(name);
}

CVekAuxADCScan::CVekAuxADCScan(std::wstring_view name, std::wstring_view settings)
    : CVekAuxADC(name, L"SCANSVC", settings)
{
    m_valid = true;
}

bool CVekAuxADCScan::Write(std::span<const uint8_t> data)
{
    if (!IsActive() || GetSession() == 0)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const int32_t result = SendAdcLabelText(GetService(), GetSession(), text, kLabelTimeoutMs);
    // A kNoBar answer also counts as delivered.
    return result == 0 || result == AdcLabelText::kNoBar;
}
