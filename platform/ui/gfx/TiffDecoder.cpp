// TIFF through libtiff, first directory only, read as RGBA. libtiff works on
// a client "file" over the bytes in memory; its messages go to a per-file
// handler (never to the terminal) and its single allocations are capped.
// libtiff is loaded at the first TIFF picture (PictureLibraries.h).
#include "platform/ui/gfx/ImageDecoders.h"

#include "platform/ui/gfx/RgbaPixels.h"
#include "platform/ui/gfx/PictureLibraries.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Gfx {

namespace {

struct TiffInput {
    std::span<const uint8_t> Bytes;
    uint64_t Offset = 0;
    std::string Fault; // the first error libtiff reported
};

tmsize_t ReadTiff(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* input = static_cast<TiffInput*>(handle);
    if (size <= 0 || input->Offset >= input->Bytes.size())
        return 0;
    const uint64_t taken = std::min<uint64_t>(uint64_t(size), input->Bytes.size() - input->Offset);
    std::memcpy(buffer, input->Bytes.data() + input->Offset, taken);
    input->Offset += taken;
    return static_cast<tmsize_t>(taken);
}

tmsize_t WriteTiff(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = input->Offset;
    else if (whence == SEEK_END)
        base = input->Bytes.size();
    // Seeking past the end is allowed (reads there give nothing); wrapping is not.
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    input->Offset = base + offset;
    return input->Offset;
}

int CloseTiff(thandle_t) { return 0; }
toff_t SizeTiff(thandle_t handle) { return static_cast<TiffInput*>(handle)->Bytes.size(); }
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

int RecordError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    auto* input = static_cast<TiffInput*>(user);
    if (input->Fault.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        input->Fault = text;
    }
    return 1; // handled: libtiff prints nothing
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

Failure Refuse(const std::string& why) { return Failure{"tiff: " + why}; }

} // namespace

Outcome<Dib> DecodeTiff(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    if (int64_t(bytes.size()) > limits.MaxFileBytes)
        return Refuse("file of " + std::to_string(bytes.size()) + " bytes is over the limit");
    if (bytes.size() < 4 || (std::memcmp(bytes.data(), "II*\0", 4) != 0 && std::memcmp(bytes.data(), "MM\0*", 4) != 0))
        return Refuse("no TIFF signature");
    std::string unavailable;
    const TiffEntries* const libtiff = GetTiff(&unavailable);
    if (libtiff == nullptr)
        return Refuse(unavailable);
    TiffInput input{bytes, 0, {}};
    TIFFOpenOptions* options = libtiff->OpenOptionsAlloc();
    libtiff->OpenOptionsSetErrorHandlerExtR(options, RecordError, &input);
    libtiff->OpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    libtiff->OpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(limits.MaxPixels * 4 + 1024 * 1024));
    TIFF* tiff = libtiff->ClientOpenExt("picture", "rm", &input, ReadTiff, WriteTiff, SeekTiff, CloseTiff,
                                        SizeTiff, MapNothing, UnmapNothing, options);
    libtiff->OpenOptionsFree(options);
    if (tiff == nullptr)
        return Refuse(input.Fault.empty() ? "not a readable TIFF file" : input.Fault);

    uint32_t width = 0;
    uint32_t height = 0;
    libtiff->GetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    libtiff->GetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || int64_t(width) > limits.MaxWidth || int64_t(height) > limits.MaxHeight ||
        int64_t(width) * height > limits.MaxPixels) {
        libtiff->Close(tiff);
        return Refuse("size " + std::to_string(width) + " x " + std::to_string(height) + " is empty or over the limit");
    }
    // libtiff gives each pixel as a 32-bit word with red in the low byte:
    // little-endian memory order red, green, blue, alpha.
    std::vector<uint32_t> raster(size_t(width) * height);
    const int ok = libtiff->ReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1);
    libtiff->Close(tiff);
    if (!ok)
        return Refuse(input.Fault.empty() ? "the picture data cannot be read" : input.Fault);
    std::vector<uint8_t> rgba(raster.size() * 4);
    for (size_t i = 0; i < raster.size(); ++i) {
        rgba[4 * i] = static_cast<uint8_t>(TIFFGetR(raster[i]));
        rgba[4 * i + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
        rgba[4 * i + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
        rgba[4 * i + 3] = static_cast<uint8_t>(TIFFGetA(raster[i]));
    }
    return DibFromRgba(rgba.data(), static_cast<int32_t>(width), static_cast<int32_t>(height), size_t(width) * 4);
}

} // namespace Gfx
