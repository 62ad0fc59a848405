// CVekShape: a figure on the form: a rectangle, a rounded rectangle, an
// ellipse, or a line when the box has no width or no height.
//
// The figure lies inside the box: its rectangle is shrunk so that the pen
// stays within the window. Line styles: single; double (a second figure
// twice the pen width further in); dashed (a one-pixel dashed pen, drawn pen
// width times, one pixel further in each time). A box of no width is a
// vertical line along its left edge (the box the pen's width, three times
// for a double line), of no height a horizontal line along its top.
//
// Colours: none means the form's background colour, looked up when drawn.
//
// Owned by its screen object; created, painting and destroyed on the
// user-interface thread.
#pragma once

#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <optional>

class CVekShape : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekShape";
    enum LineStyle : int32_t { kSingle = 1, kDouble = 2, kDashed = 3 };
    enum Kind : int32_t { kNothing = 0, kRectangle = 1, kEllipse = 2, kRoundRectangle = 3,
        kVerticalLine = 9000, kHorizontalLine = 9001 };

    struct Look {
        std::optional<uint32_t> Pen = 0xC0C0C0;
        std::optional<uint32_t> Fill = 0xC0C0C0;
        std::optional<uint32_t> Background = 0xC0C0C0;
        int32_t Line = kSingle;
        int32_t PenWidth = 1; // pixels
        int32_t Shape = kRectangle;
    };

    explicit CVekShape(IVekControlOwner* owner = nullptr);
    ~CVekShape() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Created hidden.
    bool Create(bool enabled, const Gfx::Rect& rect, const Look& look, Ui::WindowHandle parent, uint32_t id);
    [[nodiscard]] int32_t GetShape() const { return m_look.Shape; }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    void DrawFigure(Gfx::Painter& painter, const Gfx::Rect& figure) const;

    IVekControlOwner* m_owner;
    Look m_look;
};
