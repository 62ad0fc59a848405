// Fuzz target of the ZPL printer-image text reader (checks in PrinterTextFuzz.h).
#include "PrinterTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return GfxFuzz::CheckPrinterText("ZPL,", data, size);
}
