// The scan service's label channel, shared by the runtime's two writers of
// labels (the script's "SCANSVC" device and the "ADCScan" link device): a
// text "symbology|label" becomes labels and keys injected through the ADC
// service ("adcsvcapi.dll", bound by name).
//
// The symbology ("KB", or a name of the table, compared without regard to
// case; an unknown name sends type 255) gives the labels' type. A label of
// fewer than 5 characters or without "~" goes whole; otherwise it goes in
// one data session, the text between key escapes as labels and each escape
// ("~", a modifier digit 1-7, three digits up to 255) as a key. A label the
// service takes no labels for (-10) goes on the raw channel instead.
//
// Any thread that holds the session.
#pragma once

#include "platform/Library.h"

#include <cstdint>
#include <string_view>

// The type of a symbology name; 255 for a name the table does not hold.
[[nodiscard]] uint8_t AdcLabelTypeOf(std::string_view name);

struct AdcLabelText {
    static constexpr int32_t kNoBar = 1; // the text holds no "|": nothing was sent
};

// Sends text through the service's session: 0 when every label and key was
// delivered, AdcLabelText::kNoBar when there was nothing to send, else the
// first failing result (the data session is ended all the same).
[[nodiscard]] int32_t SendAdcLabelText(const Platform::Library& service, uint32_t session, std::string_view text,
    int32_t labelTimeoutMs);
