// libjpeg, giflib and libtiff, each bound when the first picture of its
// format is read or written, and FreeType, bound when the first font is made.
//
// Linking them would make every program that draws load them (and what they
// bring: FreeType its Brotli decoder) before main, though most runs read no
// picture of these formats and many draw no text. So the readers, the JPEG
// writer and the fonts ask for the entries here, and a library is opened by
// its soname on the first ask; its headers stay what the code is compiled
// against. Without the library a picture of its format is an unreadable
// picture, as a damaged file is (a JPEG cannot be written), and a font cannot
// be made, as when FreeType cannot start.
//
// Once opened a library stays loaded for the life of the process. Thread-safe.
#pragma once

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <optional>
#include <string>

namespace Gfx {

// The libjpeg functions the reader and writer call, under their names
// without "jpeg_" (jpeg_create_decompress and jpeg_create_compress are
// macros over CreateDecompress and CreateCompress).
#define VEK_JPEG_FUNCTIONS(X)                                                                                \
    X(std_error)                                                                                             \
    X(CreateDecompress)                                                                                      \
    X(mem_src)                                                                                               \
    X(read_header)                                                                                           \
    X(start_decompress)                                                                                      \
    X(read_scanlines)                                                                                        \
    X(finish_decompress)                                                                                     \
    X(destroy_decompress)                                                                                    \
    X(CreateCompress)                                                                                        \
    X(mem_dest)                                                                                              \
    X(set_defaults)                                                                                          \
    X(set_quality)                                                                                           \
    X(start_compress)                                                                                        \
    X(write_scanlines)                                                                                       \
    X(finish_compress)                                                                                       \
    X(destroy_compress)

// The giflib functions the reader calls, under their own names.
#define VEK_GIF_FUNCTIONS(X)                                                                                 \
    X(DGifOpen)                                                                                              \
    X(DGifCloseFile)                                                                                         \
    X(DGifGetRecordType)                                                                                     \
    X(DGifGetExtension)                                                                                      \
    X(DGifGetExtensionNext)                                                                                  \
    X(DGifGetImageDesc)                                                                                      \
    X(DGifGetLine)                                                                                           \
    X(GifErrorString)

// The libtiff functions the reader calls, under their names without "TIFF".
// (TIFFGetR and its kin are macros, no functions.)
#define VEK_TIFF_FUNCTIONS(X)                                                                                \
    X(ClientOpenExt)                                                                                         \
    X(Close)                                                                                                 \
    X(GetField)                                                                                              \
    X(OpenOptionsAlloc)                                                                                      \
    X(OpenOptionsFree)                                                                                       \
    X(OpenOptionsSetErrorHandlerExtR)                                                                        \
    X(OpenOptionsSetMaxSingleMemAlloc)                                                                       \
    X(OpenOptionsSetWarningHandlerExtR)                                                                      \
    X(ReadRGBAImageOriented)

// The FreeType functions the fonts call, under their names without "FT_".
#define VEK_FREETYPE_FUNCTIONS(X)                                                                            \
    X(Init_FreeType)                                                                                         \
    X(New_Face)                                                                                              \
    X(Done_Face)                                                                                             \
    X(New_Size)                                                                                              \
    X(Done_Size)                                                                                             \
    X(Activate_Size)                                                                                         \
    X(Set_Pixel_Sizes)                                                                                       \
    X(Get_Char_Index)                                                                                        \
    X(Load_Glyph)                                                                                            \
    X(Render_Glyph)                                                                                          \
    X(Get_Sfnt_Table)

struct JpegEntries {
#define VEK_JPEG_ENTRY(name) decltype(&::jpeg_##name) name = nullptr;
    VEK_JPEG_FUNCTIONS(VEK_JPEG_ENTRY)
#undef VEK_JPEG_ENTRY
};

struct GifEntries {
#define VEK_GIF_ENTRY(name) decltype(&::name) name = nullptr;
    VEK_GIF_FUNCTIONS(VEK_GIF_ENTRY)
#undef VEK_GIF_ENTRY
};

struct TiffEntries {
#define VEK_TIFF_ENTRY(name) decltype(&::TIFF##name) name = nullptr;
    VEK_TIFF_FUNCTIONS(VEK_TIFF_ENTRY)
#undef VEK_TIFF_ENTRY
};

struct FreeTypeEntries {
#define VEK_FREETYPE_ENTRY(name) decltype(&::FT_##name) name = nullptr;
    VEK_FREETYPE_FUNCTIONS(VEK_FREETYPE_ENTRY)
#undef VEK_FREETYPE_ENTRY
};

// The libraries by soname.
inline constexpr const char* kJpegSoname = "libjpeg.so.62";
inline constexpr const char* kGifSoname = "libgif.so.7";
inline constexpr const char* kTiffSoname = "libtiff.so.6";
inline constexpr const char* kFreeTypeSoname = "libfreetype.so.6";

// Open the library fileName and bind every entry. Nothing, with the reason
// in error (the library's name and the loader's message, or the function
// that is missing), when the library cannot be opened or lacks a function;
// a library that was opened stays loaded either way.
[[nodiscard]] std::optional<JpegEntries> BindJpeg(const char* fileName, std::string& error);
[[nodiscard]] std::optional<GifEntries> BindGif(const char* fileName, std::string& error);
[[nodiscard]] std::optional<TiffEntries> BindTiff(const char* fileName, std::string& error);
[[nodiscard]] std::optional<FreeTypeEntries> BindFreeType(const char* fileName, std::string& error);

// A library's entries, bound on the first call, or null when the library is
// not available (the reason then in *error). The answer of the first call
// is kept.
[[nodiscard]] const JpegEntries* GetJpeg(std::string* error = nullptr);
[[nodiscard]] const GifEntries* GetGif(std::string* error = nullptr);
[[nodiscard]] const TiffEntries* GetTiff(std::string* error = nullptr);
[[nodiscard]] const FreeTypeEntries* GetFreeType(std::string* error = nullptr);

} // namespace Gfx
