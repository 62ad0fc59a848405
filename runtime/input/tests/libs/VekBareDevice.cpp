// A device library that initialises as a Bluetooth and as a GPRS library and
// exports nothing else: the wrappers' answers for missing exports.
#define BARE_EXPORT extern "C" __attribute__((visibility("default")))

#include <cstdint>

BARE_EXPORT int VEKBT_Init()
{
    return 1;
}

BARE_EXPORT int VEKGPRS_Initialize(uintptr_t)
{
    return 1;
}
