// The label channel of the ADC service ("SCANSVC"): labels written to it go
// to the host side as if scanned. It takes no settings and is always valid.
//
// A write is "symbology|label": the symbology ("KB", or a name of the
// service's symbology table; an unknown name sends type 255) gives the
// label's type. A label of 5 characters or more may hold key escapes: "~",
// a modifier digit 1-7 and a three-digit key code up to 255; such a label
// goes in one data session, the text between escapes as labels and each
// escape as a key. A write without "|" sends nothing.
//
// Owned by the auxiliary-device list; interpreter thread.
#pragma once

#include "comms/CVekAuxADC.h"

#include <cstdint>
#include <string_view>

class CVekAuxADCScan : public CVekAuxADC {
public:
    // The type of a symbology name (compared without regard to case); 255
    // for a name the table does not hold.
    [[nodiscard]] static uint8_t LabelTypeOf(std::string_view name);

    CVekAuxADCScan(std::wstring_view name, std::wstring_view settings);

    // True when every label and key was delivered.
    bool Write(std::span<const uint8_t> data) override;
    // The label channel delivers nothing to read.
    int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) override { return 0; }
    bool Flush() override { return false; }
};
