// Printer image texts: one-bit pictures written as single-byte text, so that
// they travel inside script arguments, data-file records, string resources
// and plain files, and go to label printers as they are.
//
// Layout (no terminator, no line breaks):
//
//   part     content
//   tag      "BLC,", "HEX," or "ZPL," (any other four characters read as BLC)
//   height   decimal pixels, written "%03d" (at least three digits)
//   ","
//   width    decimal pixels, written "%03d"
//   ","
//   option   "1" for BLC, "00" for HEX and ZPL; readers skip it
//   ","
//   data     the rows from the top image row down, in the tag's encoding
//
// Pictures read back are one-bit Dibs (palette 0 black, 1 white); within a
// byte the most significant bit is the leftmost pixel; a row holds
// ceil(width / 8) data bytes (the Dib's row padding is never written).
//
//   HEX  two hexadecimal digits a byte (writer: lower case), 1 bits black
//        (the Dib's bits inverted); CR and LF before a digit are skipped.
//   ZPL  the inverted bytes of all rows as one stream of nibbles, runs of
//        equal nibbles as repeat letters before the digit: g..z add 20..400,
//        G..Z add 1..20; ":" repeats the row above (and moves to the next
//        row); rows not reached stay white.
//   BLC  4 x 4 pixel cells (16 bits, top pixel row in the high nibble,
//        1 bits white), left to right in bands of four rows from the top:
//          160-239  count part byte - 159 (1..80)
//          240-246  count part (byte - 238) x 80 (160..640)
//          247      the count parts after it give the repeat count of the
//                   next cell: 1 + their sum
//          128-159  one cell of the pattern table (PatternCell below)
//          0-9 A-F a-f one nibble; K-Z two of value letter - K; k-z three
//                   of value letter - k; nibbles make cells four by four
//        Count parts outside a 247 sequence skip that many blank cells.
//
// The readers are decoders of outside input: the header's numbers are
// checked against ImageLimits before anything is allocated, and any fault
// answers a Failure without a picture. Writers take one-bit pictures (other
// depths are written byte for byte the same way).
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageLimits.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Gfx {

// The kind numbers that callers store and pass (0 is a bitmap file).
enum class PrinterImageKind : int32_t { Bitmap = 0, Blc = 1, Zpl = 2, Hex = 3 };

// The kind a text's tag names: HEX, ZPL, else BLC.
[[nodiscard]] PrinterImageKind PrinterImageKindOf(std::string_view text);
// True when the text begins with one of the three tags.
[[nodiscard]] bool IsPrinterImageText(std::span<const uint8_t> text);

// Reads a whole printer image text (tag included).
[[nodiscard]] Outcome<Dib> DecodePrinterImage(std::span<const uint8_t> text, const ImageLimits& limits = {});
[[nodiscard]] Outcome<Dib> DecodePrinterImage(std::string_view text, const ImageLimits& limits = {});

// The whole text, header included.
[[nodiscard]] std::string EncodeHexText(const Dib& dib);
[[nodiscard]] std::string EncodeZplText(const Dib& dib);
// Fails when the width or height is not a multiple of 4.
[[nodiscard]] Outcome<std::string> EncodeBlcText(const Dib& dib);

} // namespace Gfx
