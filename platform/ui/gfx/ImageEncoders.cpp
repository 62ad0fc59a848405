/*
 * Encodes a Dib as JPEG bytes through the loaded libjpeg entry points, and as a TIFF that this
 * file assembles byte by byte. Both convert the Dib to a Surface and split each 32-bit pixel into
 * red, green and blue from bits 16, 8 and 0. For JPEG, everything that must be released after
 * libjpeg's error jump lives in a context owned by EncodeJpeg, so it can still destroy the
 * compressor and free the output buffer. For TIFF, every offset is computed before any byte is
 * written.
 */
#include "platform/ui/gfx/ImageEncoders.h"

#include "platform/ui/gfx/PictureLibraries.h"
#include "platform/ui/gfx/Surface.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <string>

namespace Gfx {

namespace {

// OnJpegWriteError casts info->err back to this struct, so Manager must stay the first member.
struct JpegWriteError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's default exit. It formats the fault into Message and jumps back to the setjmp
// in CompressInto, so it never returns into libjpeg.
void OnJpegWriteError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegWriteError*>(info->err);
    info->err->format_message(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Everything a jump back must free lives here, reached by pointer.
struct JpegWriteContext {
    jpeg_compress_struct Info{};
    JpegWriteError Error{};
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    std::vector<uint8_t> Row;
    bool Created = false;
};

// Answers false when libjpeg raised an error. Created tells the caller whether destroy_compress is
// needed. mem_dest lets libjpeg allocate Buffer and set Size, which the caller copies and frees.
bool CompressInto(const JpegEntries& jpeg, JpegWriteContext* context, const Surface& surface, int quality)
{
    jpeg_compress_struct& info = context->Info;
    info.err = jpeg.std_error(&context->Error.Manager);
    context->Error.Manager.error_exit = OnJpegWriteError;
    // This must follow the error_exit install and precede every libjpeg call that can fail. A jump
    // lands here with a nonzero value.
    if (setjmp(context->Error.Jump))
        return false;
    jpeg.CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    context->Created = true;
    jpeg.mem_dest(&info, &context->Buffer, &context->Size);
    info.image_width = static_cast<JDIMENSION>(surface.GetWidth());
    info.image_height = static_cast<JDIMENSION>(surface.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg.set_defaults(&info);
    jpeg.set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg.start_compress(&info, TRUE);
    // Row is one RGB scanline. It lives in the context, not as a local, because a longjmp would
    // skip a local's destructor.
    context->Row.resize(static_cast<size_t>(surface.GetWidth()) * 3);
    while (info.next_scanline < info.image_height) {
        const uint32_t* pixels = surface.Row(static_cast<int32_t>(info.next_scanline));
        for (int32_t x = 0; x < surface.GetWidth(); ++x) {
            // For example, a pixel of 0x00336699 gives 0x33, 0x66, 0x99.
            context->Row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(pixels[x] >> 16);
            context->Row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(pixels[x] >> 8);
            context->Row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(pixels[x]);
        }
        JSAMPROW row = context->Row.data();
        jpeg.write_scanlines(&info, &row, 1);
    }
    jpeg.finish_compress(&info);
    return true;
}

// Little-endian, low byte first: 0x1234 is written as 34 12.
void PutWord(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLong(std::vector<uint8_t>& out, uint32_t value)
{
    PutWord(out, static_cast<uint16_t>(value));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

} // namespace

Outcome<std::vector<uint8_t>> EncodeJpeg(const Dib& dib, int quality)
{
    if (dib.IsEmpty())
        return Failure{"jpeg: empty picture"};
    std::string unavailable;
    const JpegEntries* const jpeg = GetJpeg(&unavailable);
    if (jpeg == nullptr)
        return Failure{"jpeg: " + unavailable};
    const Surface surface = dib.ToSurface();
    JpegWriteContext context;
    const bool done = CompressInto(*jpeg, &context, surface, quality);
    std::string fault = done ? std::string() : std::string("jpeg: ") + context.Error.Message;
    std::vector<uint8_t> bytes;
    // The bytes are copied out before Buffer is freed below. A failed run leaves bytes empty.
    if (done && context.Buffer != nullptr)
        bytes.assign(context.Buffer, context.Buffer + context.Size);
    if (context.Created)
        jpeg->destroy_compress(&context.Info);
    std::free(context.Buffer);
    if (!done)
        return Failure{fault};
    return bytes;
}

// Layout (little-endian): the 8-byte header, the pixels (rows top down, RGB),
// then the directory of 10 entries and the 3 bits-per-sample words it
// points to.
std::vector<uint8_t> EncodeTiff(const Dib& dib)
{
    std::vector<uint8_t> out;
    if (dib.IsEmpty())
        return out;
    const Surface surface = dib.ToSurface();
    const uint32_t width = static_cast<uint32_t>(surface.GetWidth());
    const uint32_t height = static_cast<uint32_t>(surface.GetHeight());
    // Example: 3 x 1 pixels gives 9 pixel bytes, odd, so directoryOffset is 8 + 9 + 1 = 18. Then
    // bitsOffset is 18 + 2 + 120 + 4 = 144, and the file is 150 bytes.
    const uint32_t pixelBytes = width * height * 3;
    const uint32_t pixelOffset = 8;
    const uint32_t directoryOffset = pixelOffset + pixelBytes + (pixelBytes & 1); // on a word boundary
    constexpr uint16_t kEntries = 10;
    const uint32_t bitsOffset = directoryOffset + 2 + kEntries * 12 + 4;
    out.reserve(bitsOffset + 6);
    // The byte order "II", the magic 42 as a little-endian word, then the offset of the first
    // directory.
    out.insert(out.end(), {'I', 'I', 42, 0});
    PutLong(out, directoryOffset);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* pixels = surface.Row(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x)
            out.insert(out.end(), {static_cast<uint8_t>(pixels[x] >> 16), static_cast<uint8_t>(pixels[x] >> 8),
                                      static_cast<uint8_t>(pixels[x])});
    }
    if (pixelBytes & 1)
        out.push_back(0);
    PutWord(out, kEntries);
    // Each entry is 12 bytes. TIFF requires tags in ascending order, which the calls below keep.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        PutWord(out, tag);
        PutWord(out, type);
        PutLong(out, count);
        PutLong(out, value); // a SHORT value sits in the low word
    };
    constexpr uint16_t kShort = 3;
    constexpr uint16_t kLong = 4;
    entry(256, kLong, 1, width);          // ImageWidth
    entry(257, kLong, 1, height);         // ImageLength
    // Three SHORTs do not fit in the 4-byte value, so it holds bitsOffset, where the words written
    // at the end are placed.
    entry(258, kShort, 3, bitsOffset);    // BitsPerSample: 8, 8, 8
    entry(259, kShort, 1, 1);             // Compression: none
    entry(262, kShort, 1, 2);             // PhotometricInterpretation: RGB
    entry(273, kLong, 1, pixelOffset);    // StripOffsets
    entry(277, kShort, 1, 3);             // SamplesPerPixel
    entry(278, kLong, 1, height);         // RowsPerStrip
    entry(279, kLong, 1, pixelBytes);     // StripByteCounts
    entry(284, kShort, 1, 1);             // PlanarConfiguration: chunky
    PutLong(out, 0);                      // no further directory
    // These three 8s land exactly at bitsOffset, because the reserve size and the layout above end
    // here.
    PutWord(out, 8);
    PutWord(out, 8);
    PutWord(out, 8);
    return out;
}

} // namespace Gfx
