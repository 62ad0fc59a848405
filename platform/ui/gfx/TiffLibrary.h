// libtiff, bound when the first TIFF picture is read.
//
// Only the TIFF reader uses libtiff; linking it would make every program
// that draws load it (and what it brings) before main, though pictures of
// that format are rare. So the reader asks for the entries here, and the
// library is opened by its soname on the first ask; its headers stay what
// the reader is compiled against. Without the library a TIFF picture is an
// unreadable picture, as a damaged file is.
//
// Once opened it stays loaded for the life of the process. Thread-safe.
#pragma once

#include <tiffio.h>

#include <optional>
#include <string>

namespace Gfx {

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

struct TiffEntries {
#define VEK_TIFF_ENTRY(name) decltype(&::TIFF##name) name = nullptr;
    VEK_TIFF_FUNCTIONS(VEK_TIFF_ENTRY)
#undef VEK_TIFF_ENTRY
};

// The library "libtiff.so.6".
inline constexpr const char* kTiffSoname = "libtiff.so.6";

// Opens the library fileName and binds every entry. Nothing, with the reason
// in error (the library's name and the loader's message, or the function
// that is missing), when the library cannot be opened or lacks a function;
// a library that was opened stays loaded either way.
[[nodiscard]] std::optional<TiffEntries> BindTiff(const char* fileName, std::string& error);

// libtiff's entries, bound on the first call, or null when the library is
// not available (the reason then in *error). The answer of the first call
// is kept.
[[nodiscard]] const TiffEntries* GetTiff(std::string* error = nullptr);

} // namespace Gfx
