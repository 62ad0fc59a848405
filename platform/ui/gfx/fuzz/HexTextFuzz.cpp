// Fuzz target of the HEX printer-image text reader (checks in PrinterTextFuzz.h).
#include "PrinterTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return GfxFuzz::CheckPrinterText("HEX,", data, size);
}
