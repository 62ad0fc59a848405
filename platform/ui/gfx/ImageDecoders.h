// Reading pictures from files in memory.
//
// Every decoder takes the whole file's bytes and answers a picture or a
// sentence naming the fault. Sizes are checked against ImageLimits before
// any pixel memory is allocated, and damaged or cut-short data fails cleanly.
// Pictures come back as 24-bit bitmaps, with transparent pixels blended over
// white (pictures are shown on a white ground), except bitmap files, which
// keep their own depth and palette, and printer image texts (one bit).
//
//   format  recognised by                 through
//   BMP     "BM"                          our own reader (BmpCodec.h)
//   PNG     the 8-byte PNG signature      libpng (PngCodec.h)
//   JPEG    FF D8 FF                      libjpeg-turbo; grey and colour, not CMYK
//   GIF     "GIF87a" or "GIF89a"          giflib; the first frame
//   TIFF    "II*\0" or "MM\0*"            libtiff; the first directory
//   text    "BLC,", "HEX," or "ZPL,"      printer image texts (PrinterImageText.h), one bit
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageLimits.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace Gfx {

enum class ImageFormat : uint8_t { Unknown, Bmp, Png, Jpeg, Gif, Tiff, PrinterText };

// The format a file's first bytes announce.
[[nodiscard]] ImageFormat SniffImageFormat(std::span<const uint8_t> bytes);

[[nodiscard]] Outcome<Dib> DecodeJpeg(std::span<const uint8_t> bytes, const ImageLimits& limits = {});
[[nodiscard]] Outcome<Dib> DecodeGif(std::span<const uint8_t> bytes, const ImageLimits& limits = {});
[[nodiscard]] Outcome<Dib> DecodeTiff(std::span<const uint8_t> bytes, const ImageLimits& limits = {});

// Decodes whatever format the bytes announce.
[[nodiscard]] Outcome<Dib> DecodeImage(std::span<const uint8_t> bytes, const ImageLimits& limits = {});
// Reads a host file (at most limits.MaxFileBytes) and decodes it.
[[nodiscard]] Outcome<Dib> LoadImageFile(const std::filesystem::path& path, const ImageLimits& limits = {});

} // namespace Gfx
