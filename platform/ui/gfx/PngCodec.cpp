// PNG through libpng. libpng reports errors by longjmp: every object that
// outlives a jump lives in a context struct created before setjmp and is
// reached only through a pointer, so nothing with a destructor is skipped.
#include "platform/ui/gfx/PngCodec.h"

#include "platform/ui/gfx/FileWrite.h"
#include "platform/ui/gfx/RgbaPixels.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

namespace Gfx {

namespace {

// Holds everything EncodeInto touches after its setjmp. The encoded bytes grow in Output, Row is
// reused for each row's RGB bytes, and Error receives the message through the error pointer given
// to libpng at creation.
struct WriteContext {
    std::vector<uint8_t> Output;
    std::vector<uint8_t> Row;
    std::string Error;
};

// The write callback that libpng calls with each piece of encoded output. The context comes back
// through the io pointer set by png_set_write_fn, and the bytes are appended to Output, so the
// whole PNG is built in memory.
void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
    context->Output.insert(context->Output.end(), data, data + length);
}

// Output goes to a vector, so a flush request has nothing to do.
void FlushNothing(png_structp) {}

// The error callback for both reader and writer. It stores the message in the string registered as
// error pointer (the context's Error) and jumps back to the setjmp in EncodeInto or DecodeInto.
// libpng expects this handler never to return.
void ReportError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end an encode or decode.
void IgnoreWarning(png_structp, png_const_charp) {}

// Writes the surface as 8-bit RGB, one row at a time. It returns false with context->Error set on
// failure; the error stays empty when libpng cannot create its struct. Any libpng call after
// setjmp may jump back, so the only locals here are png and info, neither with a destructor.
bool EncodeInto(const Surface& surface, WriteContext* context)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context->Error, ReportError, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called. A nonzero return means ReportError jumped here after a
    // failure, and the structs are destroyed before reporting it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, context, WriteBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.GetWidth()), static_cast<png_uint_32>(surface.GetHeight()),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Sized once before the loop, at 3 bytes per pixel, so no allocation happens between rows.
    context->Row.resize(size_t(surface.GetWidth()) * 3);
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        const uint32_t* pixels = surface.Row(y);
        for (int32_t x = 0; x < surface.GetWidth(); ++x) {
            // Bits 16-23 become the first byte, bits 8-15 the second and bits 0-7 the third; the
            // top byte is dropped. Example: 0xFF336699 gives 0x33, 0x66, 0x99.
            context->Row[size_t(x) * 3] = static_cast<uint8_t>(pixels[x] >> 16);
            context->Row[size_t(x) * 3 + 1] = static_cast<uint8_t>(pixels[x] >> 8);
            context->Row[size_t(x) * 3 + 2] = static_cast<uint8_t>(pixels[x]);
        }
        png_write_row(png, context->Row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The decoder's state across a longjmp. Input and Offset form the read cursor advanced by
// ReadBytes, and Limits bounds the size. Width and Height come from the header, and Rgba receives
// the rows.
struct ReadContext {
    std::span<const uint8_t> Input;
    size_t Offset = 0;
    ImageLimits Limits;
    std::string Error;
    std::vector<uint8_t> Rgba; // the decoded picture, 4 bytes a pixel, rows top-down
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
};

// The read callback. A request past the end of Input raises a libpng error, which jumps out rather
// than reading beyond the span. The subtraction cannot underflow, because Offset only grows by
// lengths already checked to fit.
void ReadBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
    if (length > context->Input.size() - context->Offset)
        png_error(png, "truncated data");
    std::memcpy(data, context->Input.data() + context->Offset, length);
    context->Offset += length;
}

// Reads the header and checks its area against MaxPixels. It then sets transforms so that every
// pixel comes out as 4 bytes, and reads every row into Rgba. It returns false with context->Error
// set on any failure.
bool DecodeInto(ReadContext* context)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context->Error, ReportError, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, context, ReadBytes);
    // libpng's own limits stop a huge header before our check sees it, and cap
    // the memory spent on ancillary chunks.
    png_set_user_limits(png, static_cast<png_uint_32>(context->Limits.MaxWidth),
                        static_cast<png_uint_32>(context->Limits.MaxHeight));
    // libpng refuses any single ancillary chunk larger than 8 MiB.
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, info);
    context->Width = png_get_image_width(png, info);
    context->Height = png_get_image_height(png, info);
    // The product is taken in 64 bits, so 70000 x 70000 (4.9e9) cannot wrap. This path returns
    // without a jump, so it destroys the structs itself.
    if (int64_t(context->Width) * int64_t(context->Height) > context->Limits.MaxPixels) {
        context->Error = "picture of " + std::to_string(context->Width) + " x " + std::to_string(context->Height) +
                         " pixels is over the limit";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // These transforms bring every colour type to 8-bit RGBA. Palette and low-bit gray are
    // expanded to 8 bits, tRNS becomes alpha, 16-bit channels are cut to 8, gray becomes RGB, and
    // an alpha of 0xFF is added after each pixel that has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // An interlaced picture gives more than one pass. Each pass reads every row again into the
    // same buffer, and libpng adds that pass's pixels. A plain picture gives 1.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // This guards the buffer arithmetic below. Unless the transforms yield exactly 4 bytes a
    // pixel, the row offsets would not match the rows of Rgba.
    if (png_get_rowbytes(png, info) != size_t(context->Width) * 4)
        png_error(png, "unexpected row layout");
    context->Rgba.resize(size_t(context->Width) * 4 * context->Height);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < context->Height; ++y)
            png_read_row(png, context->Rgba.data() + size_t(y) * context->Width * 4, nullptr);
    // Reads the chunks after the image data, so a damaged tail still fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

Outcome<std::vector<uint8_t>> EncodePng(const Surface& surface)
{
    // An empty surface is refused before libpng is given a zero width or height.
    if (surface.IsEmpty())
        return Failure{"png: the surface is empty"};
    WriteContext context;
    if (!EncodeInto(surface, &context))
        return Failure{"png: " + context.Error};
    return std::move(context.Output);
}

Status WritePngFile(const Surface& surface, const std::filesystem::path& path)
{
    // The encode happens fully in memory, so a failed encode returns before the file is touched.
    auto encoded = EncodePng(surface);
    if (!encoded)
        return Failure{encoded.GetError()};
    return WriteFileReplacing(path, encoded.Value());
}

Outcome<Dib> DecodePng(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    // The byte limit is applied before any parsing.
    if (int64_t(bytes.size()) > limits.MaxFileBytes)
        return Failure{"png: file of " + std::to_string(bytes.size()) + " bytes is over the limit"};
    // png_sig_cmp compares the 8 signature bytes; a shorter input fails here.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return Failure{"png: no PNG signature"};
    // The header chunk comes first: signature, length (4), "IHDR", width and
    // height (4 bytes each, big-endian). Checked here so the fault is named.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        // Four bytes read as a big-endian number: bytes 00 00 01 00 give 256.
        const auto bigEndian = [&](size_t at) {
            return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
                   bytes[at + 3];
        };
        const uint32_t width = bigEndian(16);
        const uint32_t height = bigEndian(20);
        // The area is taken in 64 bits, so 100000 x 100000 (1e10) cannot wrap. Data without IHDR
        // at offset 12 skips this check and is left to libpng to refuse.
        if (int64_t(width) > limits.MaxWidth || int64_t(height) > limits.MaxHeight ||
            int64_t(width) * height > limits.MaxPixels)
            return Failure{"png: size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is over the limit"};
    }
    ReadContext context;
    context.Input = bytes;
    context.Limits = limits;
    if (!DecodeInto(&context))
        return Failure{"png: " + context.Error};
    // The row stride is width * 4, the layout DecodeInto filled.
    return DibFromRgba(context.Rgba.data(), static_cast<int32_t>(context.Width), static_cast<int32_t>(context.Height),
                       size_t(context.Width) * 4);
}

} // namespace Gfx
