// What an input control keeps of its style: its own copy of the text style
// (font, colours, code page), the frame kind and the frame colour, and the
// frame drawing the input controls share.
//
// Frame kinds: 1 a solid rectangle round the area, 2 a solid line along the
// bottom, 3 a dashed rectangle, 5 no frame, 4 and any other value a dashed
// bottom line; the background is filled first in every kind.
//
// A colour the style marks as the form's follows the form background at the
// moment it is drawn. Owned by its control; user-interface thread.
#pragma once

#include "screen/CVekStyles.h"

#include "platform/ui/gfx/Painter.h"

#include <cstdint>
#include <memory>

// What the input screen object hands its control: the input style's text
// style and frame.
struct CVekInputStyleRef {
    const CVekStyles::CTextStyle* Text = nullptr; // none: the table's default text style
    int32_t FrameKind = 4;
    uint32_t FrameColor = 0;
};

class CVekControlStyle {
public:
    static constexpr int32_t kNoFrame = 5;

    // The built-in text style, frame kind 4.
    CVekControlStyle() : CVekControlStyle(CVekInputStyleRef{}) {}
    // Copies the text style (the built-in default when none is given).
    explicit CVekControlStyle(const CVekInputStyleRef& style);

    [[nodiscard]] const CVekStyles::CTextStyle& GetText() const { return *m_text; }
    [[nodiscard]] uint32_t GetTextColor() const;
    [[nodiscard]] uint32_t GetBackColor() const;
    [[nodiscard]] int32_t GetFrameKind() const { return m_frameKind; }
    void SetFrameKind(int32_t kind) { m_frameKind = kind; }
    [[nodiscard]] uint32_t GetFrameColor() const { return m_frameColor; }
    // The code page of the style's texts (-1: the script's).
    [[nodiscard]] int32_t GetCodePage() const { return m_text->CodePage; }

    // Pixels a frame kind takes from each side of the area (left/right, top/bottom).
    [[nodiscard]] static Gfx::Size FrameInset(int32_t kind);
    // Fills rect with the background, then draws the frame kind.
    void PaintFrame(Gfx::Painter& painter, const Gfx::Rect& rect, int32_t kind) const;

private:
    std::unique_ptr<CVekStyles::CTextStyle> m_text;
    int32_t m_frameKind = 4;
    uint32_t m_frameColor = 0;
};
