// CVekBarGraph: the voice recorder's level history: each level is a 1-pixel
// column at the right edge of the inner area (the client less 4 pixels left
// and right, 5 top and bottom), the history scrolling 2 pixels to the left
// per level. A column is green up to 60 % of the inner height, orange up to
// 80 % and red above.
//
// The picture is kept in an off-screen image made on first use (white, with
// a rectangle round the client area) and copied to the window when painted.
//
// Owned by the recorder's window; created, fed and destroyed on the
// user-interface thread.
#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>

class CVekBarGraph : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekBarGraph";
    static constexpr uint32_t kGreen = 0x00FF00; // 0x00BBGGRR
    static constexpr uint32_t kOrange = 0x0080FF;
    static constexpr uint32_t kRed = 0x0000FF;

    CVekBarGraph() = default;
    ~CVekBarGraph() override;

    bool Create(const Gfx::Rect& rect, Ui::WindowHandle parent, uint32_t id);
    // Below Maximum.
    void SetRange(int32_t minimum, int32_t maximum);
    // Scrolls the history and draws the new level.
    void SetLevels(int32_t level);
    // The off-screen picture (empty before the first level).
    [[nodiscard]] const Gfx::Surface& GetImage() const { return m_image; }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;

private:
    int32_t m_minimum = 0;
    int32_t m_maximum = 100;
    Gfx::Surface m_image;
};
