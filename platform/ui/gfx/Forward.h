// Forward declarations of the drawing library's types, for headers that only
// pass them by reference or pointer.
#pragma once

#include <cstdint>

namespace Gfx {

using Color = uint32_t;
struct Point;
struct Size;
struct Rect;
struct Pen;
struct Brush;
class Surface;
class Painter;
class Font;
class FontLibrary;
struct FontDescription;
struct TextMetrics;
struct Glyph;
class Dib;
struct DibHeader;
struct ImageLimits;

} // namespace Gfx
