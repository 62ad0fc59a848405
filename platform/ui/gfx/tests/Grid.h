// Small golden pictures as text: one character per pixel, one line per row.
#pragma once

#include "platform/ui/gfx/Surface.h"

#include <map>
#include <string>

namespace GfxTest {

// Letters for colours: '.' white, '#' black, 'r' red, 'g' green, 'b' blue,
// 'y' yellow (0x00FFFF), 'o' grey (0x808080), '?' anything else.
inline char LetterOf(Gfx::Color color)
{
    static const std::map<Gfx::Color, char> kLetters{{0xFFFFFF, '.'}, {0x000000, '#'}, {0x0000FF, 'r'},
                                                     {0x00FF00, 'g'}, {0xFF0000, 'b'}, {0x00FFFF, 'y'},
                                                     {0x808080, 'o'}};
    const auto found = kLetters.find(color);
    return found == kLetters.end() ? '?' : found->second;
}

// The rectangle of a surface as rows of letters, each row ending in '\n'.
inline std::string Grid(const Gfx::Surface& surface, const Gfx::Rect& area)
{
    std::string text;
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        for (int32_t x = area.Left; x < area.Right; ++x)
            text.push_back(LetterOf(surface.GetColor(x, y)));
        text.push_back('\n');
    }
    return text;
}
inline std::string Grid(const Gfx::Surface& surface) { return Grid(surface, surface.GetBounds()); }

} // namespace GfxTest
