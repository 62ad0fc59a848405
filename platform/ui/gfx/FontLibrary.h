// The face map and the font cache.
//
// Face names map to font files installed from Debian packages, pinned by
// path so that pixels do not change with the machine's font configuration:
//
//   face (case-insensitive)         files
//   "Tahoma", "", unknown faces     /usr/share/wine/fonts/tahoma.ttf (fonts-wine, metric-compatible;
//                                   bold is emboldened and italic slanted by the renderer)
//   "Courier New", "Courier"        Liberation Mono (fonts-liberation)
//   "Arial", "Helvetica"            Liberation Sans
//   "Times New Roman", "Times"      Liberation Serif
//
// A missing pinned file is an error naming the file and the package that
// provides it; nothing falls back silently to another font.
//
// Threads: every function may be called from any thread.
#pragma once

#include "platform/ui/gfx/Font.h"
#include "platform/ui/gfx/Outcome.h"

#include <memory>
#include <string>
#include <string_view>

namespace Gfx {

// The files of one face; an empty path means the style is synthesised from Regular.
struct FaceFiles {
    std::string Regular;
    std::string Bold;
    std::string Italic;
    std::string BoldItalic;
    std::string Package; // the Debian package that installs the files, for error messages
};

class FontLibrary {
public:
    // A font for the description, shared with earlier callers that asked for the same.
    [[nodiscard]] static Outcome<std::shared_ptr<const Font>> CreateFont(const FontDescription& description);
    // Tahoma at -13 pixels (10 points), the painter's default font; null when
    // its file is missing (CreateFont tells why).
    [[nodiscard]] static std::shared_ptr<const Font> GetDefaultFont();

    // The files a face name maps to.
    [[nodiscard]] static FaceFiles GetFaceFiles(std::wstring_view face);
    // Replaces the files of a face (lower-cased key); "" replaces the default
    // face. Clears the font cache. For tests and for installations that pin
    // other files.
    static void SetFaceFiles(std::wstring_view face, const FaceFiles& files);
    // Restores the built-in face map and clears the font cache.
    static void ResetFaceMap();
};

} // namespace Gfx
