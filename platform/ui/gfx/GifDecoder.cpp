// GIF through giflib, first frame only. The records are walked by hand rather
// than slurped, so a file with many or huge frames costs no more than the
// frame that is shown, and every frame size is checked before allocation.
// giflib is loaded at the first GIF picture (PictureLibraries.h).
#include "platform/ui/gfx/ImageDecoders.h"

#include "platform/ui/gfx/PictureLibraries.h"
#include "platform/ui/gfx/RgbaPixels.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace Gfx {

namespace {

// The read position for giflib's input callback. DGifOpen receives its address as user data, so it
// must outlive the handle; in DecodeGif it is declared before gif and so is destroyed after it.
struct GifInput {
    std::span<const uint8_t> Bytes;
    size_t Offset = 0;
};

// giflib's read callback. It copies at most count bytes from the current offset. Near the end it
// gives fewer (3 bytes left and 10 asked gives 3), and 0 once the span is used up. A negative
// count reads nothing, so giflib sees a short read rather than reading past the span.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const size_t available = input->Bytes.size() - input->Offset;
    const size_t taken = std::min(available, size_t(std::max(count, 0)));
    std::memcpy(buffer, input->Bytes.data() + input->Offset, taken);
    input->Offset += taken;
    return static_cast<int>(taken);
}

// The deleter lets every early return in DecodeGif close the giflib handle. The close error is
// dropped because the decode has already ended either way.
struct GifCloser {
    const GifEntries* Gif = nullptr;
    void operator()(GifFileType* file) const
    {
        int error = 0;
        Gif->DGifCloseFile(file, &error);
    }
};

Failure Refuse(const std::string& why) { return Failure{"gif: " + why}; }

// giflib's text for an error code, or "error N" when giflib has no text for it.
std::string GifFault(const GifEntries& gif, int code)
{
    const char* text = gif.GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

bool TooLarge(int64_t width, int64_t height, const ImageLimits& limits)
{
    return width > limits.MaxWidth || height > limits.MaxHeight || width * height > limits.MaxPixels;
}

} // namespace

Outcome<Dib> DecodeGif(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    // The size and signature are checked before giflib is bound, so a file that is not a GIF never
    // loads the library.
    if (int64_t(bytes.size()) > limits.MaxFileBytes)
        return Refuse("file of " + std::to_string(bytes.size()) + " bytes is over the limit");
    if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0))
        return Refuse("no GIF signature");
    std::string unavailable;
    const GifEntries* const giflib = GetGif(&unavailable);
    if (giflib == nullptr)
        return Refuse(unavailable);
    GifInput input{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(giflib->DGifOpen(&input, ReadGifBytes, &error), GifCloser{giflib});
    if (!gif)
        return Refuse(GifFault(*giflib, error));
    // The screen is checked here because the output picture takes the screen's size whenever that
    // size is positive.
    if (TooLarge(gif->SWidth, gif->SHeight, limits))
        return Refuse("screen of " + std::to_string(gif->SWidth) + " x " + std::to_string(gif->SHeight) +
                      " is over the limit");

    int transparentIndex = -1; // from the graphic control extension before the frame
    // Walks records up to the first image descriptor. Extensions are read through, other record
    // types are skipped, and reaching the terminator first means there is no frame.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (giflib->DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return Refuse(GifFault(*giflib, gif->Error));
        if (type == TERMINATE_RECORD_TYPE)
            return Refuse("the file holds no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (giflib->DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
                return Refuse(GifFault(*giflib, gif->Error));
            // In a graphic control block, byte 0 is the block length, bit 0 of byte 1 the
            // transparency flag and byte 4 the transparent index. A later control block replaces
            // an earlier one, so only the last one before the frame counts.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4)
                transparentIndex = (extension[1] & 1) ? extension[4] : -1;
            // Every sub-block of the extension has to be consumed, until giflib hands back null,
            // before the next record type can be read.
            while (extension) {
                if (giflib->DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                    return Refuse(GifFault(*giflib, gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (giflib->DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return Refuse(GifFault(*giflib, gif->Error));
        break;
    }

    const GifImageDesc& frame = gif->Image;
    // The frame is checked on its own because it may differ from the screen. This check comes
    // before the index buffer is allocated.
    if (frame.Width <= 0 || frame.Height <= 0 || TooLarge(frame.Width, frame.Height, limits))
        return Refuse("frame of " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                      " is empty or over the limit");
    // A frame's local colour table takes precedence over the global one.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr)
        return Refuse("the frame has no colour table");
    // A screen of zero size falls back to the frame's size.
    const int32_t width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    const int32_t height = gif->SHeight > 0 ? gif->SHeight : frame.Height;

    std::vector<GifPixelType> indexes(size_t(frame.Width) * size_t(frame.Height));
    // Interlaced frames arrive in four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static constexpr int32_t kPassStart[] = {0, 4, 2, 1};
    static constexpr int32_t kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    // For a height of 10, the interlaced passes deliver rows 0 and 8, then 4, then 2 and 6, then
    // 1, 3, 5, 7 and 9. Each row is stored at its own place, so the buffer ends up in display
    // order.
    for (int pass = 0; pass < passes; ++pass) {
        const int32_t start = frame.Interlace ? kPassStart[pass] : 0;
        const int32_t step = frame.Interlace ? kPassStep[pass] : 1;
        for (int32_t y = start; y < frame.Height; y += step)
            if (giflib->DGifGetLine(gif.get(), indexes.data() + size_t(y) * size_t(frame.Width), frame.Width) == GIF_ERROR)
                return Refuse(GifFault(*giflib, gif->Error));
    }

    // The frame on a white screen; pixels outside the screen are left out.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0xFF);
    // The frame is placed at its Left/Top offset on the screen, and rows or columns falling
    // outside are clipped. Alpha stays 0xFF throughout, so transparent pixels show the white fill.
    for (int32_t y = 0; y < frame.Height; ++y) {
        const int32_t screenY = frame.Top + y;
        if (screenY < 0 || screenY >= height)
            continue;
        for (int32_t x = 0; x < frame.Width; ++x) {
            const int32_t screenX = frame.Left + x;
            const int index = indexes[size_t(y) * size_t(frame.Width) + size_t(x)];
            // A transparentIndex of -1 never matches, since an index is never negative.
            if (screenX < 0 || screenX >= width || index == transparentIndex)
                continue;
            uint8_t* pixel = rgba.data() + (size_t(screenY) * size_t(width) + size_t(screenX)) * 4;
            if (index < colours->ColorCount) {
                pixel[0] = colours->Colors[index].Red;
                pixel[1] = colours->Colors[index].Green;
                pixel[2] = colours->Colors[index].Blue;
            } else {
                pixel[0] = pixel[1] = pixel[2] = 0; // an index past the table shows black
            }
        }
    }
    // The rows are packed, so the stride is width * 4.
    return DibFromRgba(rgba.data(), width, height, size_t(width) * 4);
}

} // namespace Gfx
