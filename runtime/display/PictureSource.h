// Picture sources: the one text argument by which display instructions name
// a picture (single-byte text):
//
//   form                          meaning
//   "BLC,..", "HEX,..", "ZPL,.."  an inline printer image text, decoded whole
//   "#" n                         picture resource n + 100 of the runtime's
//                                 libraries (CVekBitmap::LoadResource); n
//                                 decimal digits, further ";" fields ignored
//   name[;fw[;fh[;frame[;dir[;colour]]]]]
//                                 a picture file (aliases allowed), optionally
//                                 frame number frame (from 1) of a strip of
//                                 fw x fh frames running across ("h", the
//                                 default) or down ("v"), drawn with the
//                                 transparent colour "R:G:B"
//
// A file of extension ".BLC" with a frame number is first looked up as a
// data file of printer image texts: records "key|text" ended by CR LF, the
// key the frame number written "%03d".
//
// User-interface thread (the display instructions' picture arguments, the
// button menu); the data-file lookup goes through the running interpreter's
// logical-file table.
#pragma once

#include "screen/CVekBitmap.h"

#include <cstdint>
#include <memory>
#include <string_view>

// The frame fields a source gave (0 when absent); orientation 0 across, 1 down.
struct PictureFrame {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Number = 0;
    int32_t Orientation = 0;
};

enum class FrameCut : uint8_t { WholePicture, CutFrame };

// The picture, or none when nothing loads. With FrameCut::CutFrame a frame
// smaller than the picture on both sides is cut out (a frame beyond the
// picture keeps the whole picture). The colour field, else the interpreter's
// default transparent colour, becomes the picture's transparent colour.
// TException for a frame field that is not decimal digits or a direction
// that starts with none of h, H, v, V.
[[nodiscard]] std::unique_ptr<CVekBitmap> LoadPictureSource(FrameCut cut, std::string_view source,
    PictureFrame* found = nullptr);

// The printer image text of the record keyed "%03d" of key in the data file
// name (the logical-file table's entry, its layout set to "|" fields and CR LF
// records); false, bitmap kept, when there is none or it does not decode.
bool LoadBlcDataFile(CVekBitmap& bitmap, std::wstring_view name, int32_t key);
