// The label channel of the ADC service ("SCANSVC"): labels written to it go
// to the host as if scanned. It takes no settings and is always valid.
//
// Owned by the auxiliary-device list; interpreter thread.
#pragma once

#include "comms/CVekAuxADC.h"

class CVekAuxADCScan : public CVekAuxADC {
public:
    CVekAuxADCScan(std::wstring_view name, std::wstring_view settings);

    // "symbology|data"; fails while the service has no label sending.
    bool Write(std::span<const uint8_t> data) override;
    // The label channel delivers nothing to read.
    int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) override { return 0; }
    bool Flush() override { return false; }
};
