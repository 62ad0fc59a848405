// CVekSignature: a box the user signs in with the stylus. Strokes are kept
// as a list of points in which (-1, -1) ends a stroke; a tap leaves a dot
// (a segment one pen width long). An optional clear button (16 x 16 pixels
// in the top-right corner, marked with a cross and a bar) empties the list.
// Characters typed while it has the focus go to the owner (0x600).
//
// GetBitmap renders the strokes alone, black on white, as a one-bit picture
// of the box's size: what is stored as a printer image text or a file.
//
// Owned by its screen object; created, inked, painting and destroyed on the
// user-interface thread.
#pragma once

#include "screen/CVekBitmap.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <vector>

class CVekSignature : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekSignature";
    static constexpr int32_t kClearButtonSize = 16;
    static constexpr uint32_t kNotifyCharacter = 0x600;
    static constexpr Gfx::Point kStrokeEnd{-1, -1};

    struct Look {
        uint32_t Ink = 0x000000;
        uint32_t Background = 0xFFFFFF;
        int32_t PenWidth = 1; // pixels: the ink's width and a dot's length
        bool ClearButton = false;
    };

    explicit CVekSignature(IVekControlOwner* owner = nullptr);
    ~CVekSignature() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Created hidden and enabled; a background picture of another size is
    // replaced by a copy scaled to the box by mode.
    bool Create(const Gfx::Rect& rect, const Look& look, std::unique_ptr<CVekBitmap> background,
        CVekBitmap::ScaleMode mode, Ui::WindowHandle parent, uint32_t id);

    [[nodiscard]] const std::vector<Gfx::Point>& GetPoints() const { return m_points; }
    void Clear();
    // The strokes alone, black on white, one bit, the box's size.
    [[nodiscard]] CVekBitmap GetBitmap() const;

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnStylusMove(Gfx::Point point, bool down) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void OnCaptureChanged(Ui::WindowHandle next) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    [[nodiscard]] Gfx::Rect ClearButtonRect() const;
    void DrawStrokes(Gfx::Painter& painter, uint32_t colour) const;

    IVekControlOwner* m_owner;
    Look m_look;
    std::unique_ptr<CVekBitmap> m_background;
    std::vector<Gfx::Point> m_points;
    bool m_drawing = false;
};
