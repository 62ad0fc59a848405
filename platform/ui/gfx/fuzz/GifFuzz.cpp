// Fuzz target of the Gif reader (checks in PictureFuzz.h).
#include "PictureFuzz.h"

#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)GfxFuzz::CheckReader(Gfx::DecodeGif, data, size);
    return 0;
}
