// Fuzz target of the BLC printer-image text reader (checks in PrinterTextFuzz.h).
#include "PrinterTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return GfxFuzz::CheckPrinterText("BLC,", data, size);
}
