/*
 * Measures one-line text by adding glyph advances, the width at each character and how many
 * leading characters fit a width.
 */
#include "platform/ui/gfx/Font.h"

namespace Gfx {

Size Font::GetTextExtent(std::wstring_view text) const
{
    return GetTextExtentEx(text, -1).Extent;
}

TextExtent Font::GetTextExtentEx(std::wstring_view text, int32_t maxWidth, std::vector<int32_t>* partialWidths) const
{
    TextExtent result;
    // Width 0 for empty text; the height still comes from the metrics.
    int32_t width = 0;
    bool fitting = true; // later characters never fit once one did not
    if (partialWidths)
        partialWidths->clear();
    for (const wchar_t character : text) {
        width += GetGlyph(static_cast<char32_t>(character)).Advance;
        // Advances 5, 5, 5 against a maximum of 12 give widths 5, 10, 15 and a fit count of 2.
        fitting = fitting && (maxWidth < 0 || width <= maxWidth);
        if (fitting)
            ++result.FitCount;
        if (partialWidths)
            partialWidths->push_back(width);
    }
    result.Extent = {width, GetMetrics().Height};
    return result;
}

} // namespace Gfx
