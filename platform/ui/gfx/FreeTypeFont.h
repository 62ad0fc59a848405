// The FreeType implementation of Font (internal to the library).
#pragma once

#include "platform/ui/gfx/Font.h"
#include "platform/ui/gfx/Outcome.h"

#include <memory>
#include <string>

namespace Gfx {

// Opens the font file and sizes it for the description. syntheticBold and
// syntheticItalic embolden or slant a face whose file lacks the style.
[[nodiscard]] Outcome<std::shared_ptr<const Font>> OpenFreeTypeFont(const FontDescription& description,
                                                                    const std::string& filePath,
                                                                    bool syntheticBold, bool syntheticItalic);

} // namespace Gfx
