// A window message as the hardware abstraction library's
// VEKHAL_TerminalPreTranslateMessage takes it: the runtime's message with the
// time it was posted. The runtime fills one from its own message; the
// library reads every field, so both sides use this one layout.
#pragma once

#include <cstdint>

struct HalMessage {
    uintptr_t Window;
    uint32_t Number;
    uintptr_t WParam;
    intptr_t LParam;
    uint32_t TimeMs;
};
