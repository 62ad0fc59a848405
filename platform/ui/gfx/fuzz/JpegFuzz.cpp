// Fuzz target of the Jpeg reader (checks in PictureFuzz.h).
#include "PictureFuzz.h"

#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)GfxFuzz::CheckReader(Gfx::DecodeJpeg, data, size);
    return 0;
}
