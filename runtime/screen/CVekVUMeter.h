// CVekVUMeter: the voice recorder's level meter: 21 segments from the
// bottom (green 1-12, orange 13-19, red 20-21, none below 5 %; the unlit ones in light
// shades of the same bands) and a triangular peak marker at the right that
// jumps up to a higher level at once and falls back 1 pixel per paint.
//
// Timer 100 repaints every 10 ms from Create until the meter is destroyed;
// each paint moves the marker. Drawn in an off-screen image copied to the
// window.
//
// Owned by the recorder's window; created, fed and destroyed on the
// user-interface thread.
#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>

class CVekVUMeter : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekVUMeter";
    static constexpr uintptr_t kTimer = 100;
    static constexpr uint32_t kPeriodMs = 10;
    static constexpr uint32_t kId = 20;
    static constexpr int32_t kSegments = 21;

    CVekVUMeter() = default;
    ~CVekVUMeter() override;

    // Visible, identifier 20, range 0 to 100, the marker at the bottom.
    bool Create(const Gfx::Rect& rect, Ui::WindowHandle parent);
    // Between the minimum and the maximum (0 and 100).
    void SetLevel(double level) { m_level = level; }
    [[nodiscard]] int32_t GetMarkerY() const { return m_markerY; }
    // The segments lit for a level (0 .. 21).
    [[nodiscard]] int32_t GetLitSegments() const;
    [[nodiscard]] const Gfx::Surface& GetImage() const { return m_image; }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;

private:
    void Render();

    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_level = 0.0;
    int32_t m_markerY = 0;
    Gfx::Surface m_image;
};
