/*
 * Recognises an image's format from its first bytes and hands the bytes to that format's decoder,
 * passing the caller's limits through unchanged. LoadImageFile reads a whole file into memory,
 * checking its size against the limit first, and then takes the same path as DecodeImage. Every
 * failure comes back as an Outcome carrying a message.
 */
#include "platform/ui/gfx/ImageDecoders.h"

#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/PngCodec.h"
#include "platform/ui/gfx/PrinterImageText.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Gfx {

// The magic numbers are tried in order. Input shorter than a signature fails that check and goes
// on to the next; only the printer-text test runs when no signature matches. The TIFF literals
// include their NUL byte, which memcmp compares like any other.
ImageFormat SniffImageFormat(std::span<const uint8_t> bytes)
{
    const auto startsWith = [&](const char* magic, size_t length) {
        return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
    };
    if (startsWith("BM", 2))
        return ImageFormat::Bmp;
    if (startsWith("\x89PNG\r\n\x1a\n", 8))
        return ImageFormat::Png;
    if (startsWith("\xFF\xD8\xFF", 3))
        return ImageFormat::Jpeg;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return ImageFormat::Gif;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        return ImageFormat::Tiff;
    if (IsPrinterImageText(bytes))
        return ImageFormat::PrinterText;
    return ImageFormat::Unknown;
}

Outcome<Dib> DecodeImage(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    switch (SniffImageFormat(bytes)) {
    case ImageFormat::Bmp:
        return DecodeBmp(bytes, limits);
    case ImageFormat::Png:
        return DecodePng(bytes, limits);
    case ImageFormat::Jpeg:
        return DecodeJpeg(bytes, limits);
    case ImageFormat::Gif:
        return DecodeGif(bytes, limits);
    case ImageFormat::Tiff:
        return DecodeTiff(bytes, limits);
    case ImageFormat::PrinterText:
        return DecodePrinterImage(bytes, limits);
    case ImageFormat::Unknown:
        break;
    }
    return Failure{"image: the format is not recognised"};
}

// std::ios::ate opens the file at its end, so tellg gives the size without reading. The size is
// checked before the buffer is allocated.
Outcome<Dib> LoadImageFile(const std::filesystem::path& path, const ImageLimits& limits)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return Failure{"image: cannot open " + path.string()};
    const std::streamoff size = file.tellg();
    // tellg returns -1 when the position cannot be read.
    if (size < 0 || size > limits.MaxFileBytes)
        return Failure{"image: " + path.string() + " is over the size limit or unreadable"};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return Failure{"image: cannot read " + path.string()};
    return DecodeImage(bytes, limits);
}

} // namespace Gfx
