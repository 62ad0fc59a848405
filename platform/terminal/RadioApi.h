// The WLAN radio driver library ("MUDLL.dll"). S24DriverInit takes nothing;
// S24DriverExtension takes eleven arguments, of which the device libraries use
// the adapter identity (1), the command (2), the request kind (5), the output
// buffer (8), its size (9), the returned size (10) and the status (11; 0 = success).
// Commands: 10 adapter MAC (6 bytes), 20 association (16-bit word, bit 0x80
// associated), 67 signal (8 bytes, quality in the fourth 16-bit word).
#pragma once

#include <cstdint>

extern "C" {

typedef void (*RadioInitFunction)();
typedef uint32_t (*RadioExtensionFunction)(const uint8_t* adapter, uint32_t command, uintptr_t argument3,
    uintptr_t argument4, uint32_t requestKind, uintptr_t argument6, uintptr_t argument7, void* output,
    uint32_t outputSize, uint32_t* returnedSize, uint32_t* status);

} // extern "C"
