// JPEG through libjpeg-turbo. Its errors arrive through an error manager that
// jumps back to the decode function; everything that must be freed after a
// jump lives in a context created before setjmp and is reached by pointer.
// libjpeg is loaded at the first JPEG picture (PictureLibraries.h).
#include "platform/ui/gfx/ImageDecoders.h"

#include "platform/ui/gfx/PictureLibraries.h"
#include "platform/ui/gfx/RgbaPixels.h"

#include <csetjmp>
#include <string>
#include <vector>

namespace Gfx {

namespace {

struct JpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = {};
};

void OnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Warnings (level -1) mean damaged or missing data that libjpeg papered
// over; they are counted, and a picture that had any is refused.
void CountJpegWarning(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

struct JpegContext {
    jpeg_decompress_struct Info{};
    JpegError Error{};
    std::vector<uint8_t> Rgba;
    std::string Fault;
    bool Created = false;
};

bool DecodeInto(const JpegEntries& jpeg, JpegContext* context, std::span<const uint8_t> bytes,
                const ImageLimits& limits)
{
    jpeg_decompress_struct& info = context->Info;
    info.err = jpeg.std_error(&context->Error.Manager);
    context->Error.Manager.error_exit = OnJpegError;
    context->Error.Manager.emit_message = CountJpegWarning;
    if (setjmp(context->Error.Jump)) {
        context->Fault = context->Error.Message;
        return false;
    }
    jpeg.CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    context->Created = true;
    // Progressive files hold all scans in memory; cap what libjpeg may take.
    info.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg.mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg.read_header(&info, TRUE);
    if (int64_t(info.image_width) > limits.MaxWidth || int64_t(info.image_height) > limits.MaxHeight ||
        int64_t(info.image_width) * info.image_height > limits.MaxPixels) {
        context->Fault = "size " + std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                         " is over the limit";
        return false;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        context->Fault = "CMYK pictures are not supported";
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg.start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    context->Rgba.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = context->Rgba.data() + stride * info.output_scanline;
        jpeg.read_scanlines(&info, &row, 1);
    }
    jpeg.finish_decompress(&info);
    if (context->Error.Manager.num_warnings > 0) {
        context->Fault = "the data is damaged or cut short";
        return false;
    }
    return true;
}

} // namespace

Outcome<Dib> DecodeJpeg(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    if (int64_t(bytes.size()) > limits.MaxFileBytes)
        return Failure{"jpeg: file of " + std::to_string(bytes.size()) + " bytes is over the limit"};
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return Failure{"jpeg: no JPEG start marker"};
    std::string unavailable;
    const JpegEntries* const jpeg = GetJpeg(&unavailable);
    if (jpeg == nullptr)
        return Failure{"jpeg: " + unavailable};
    JpegContext context;
    const bool decoded = DecodeInto(*jpeg, &context, bytes, limits);
    const int32_t width = static_cast<int32_t>(context.Info.output_width);
    const int32_t height = static_cast<int32_t>(context.Info.output_height);
    if (context.Created)
        jpeg->destroy_decompress(&context.Info);
    if (!decoded)
        return Failure{"jpeg: " + context.Fault};
    return DibFromRgba(context.Rgba.data(), width, height, size_t(width) * 4);
}

} // namespace Gfx
