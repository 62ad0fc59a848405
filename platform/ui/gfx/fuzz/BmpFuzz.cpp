// Fuzz target of the bitmap-file reader (checks in PictureFuzz.h); a picture
// it accepts must also write back and read again to the same bytes.
#include "PictureFuzz.h"

#include "platform/ui/gfx/BmpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = GfxFuzz::CheckReader(Gfx::DecodeBmp, data, size);
    if (!decoded)
        return 0;
    const std::vector<uint8_t> written = Gfx::EncodeBmp(decoded.Value());
    auto again = Gfx::DecodeBmp(written, GfxFuzz::FuzzLimits());
    if (!again || Gfx::EncodeBmp(again.Value()) != written)
        std::abort();
    return 0;
}
