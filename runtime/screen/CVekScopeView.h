// CVekScopeView: the voice recorder's waveform: one black trace across the
// window through the samples it is given, sample round(x * n / width) at
// column x, scaled from the 16-bit range to the window's height around its
// middle. A block of fewer samples than columns repeats samples; the index
// never passes the last sample.
//
// Owned by the recorder's window; created, fed and destroyed on the
// user-interface thread.
#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/gfx/Surface.h"

#include <cstddef>
#include <cstdint>

class CVekScopeView : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekScopeView";

    CVekScopeView() = default;
    ~CVekScopeView() override;

    bool Create(const Gfx::Rect& rect, Ui::WindowHandle parent, uint32_t id);
    // Signed 16-bit samples, size in bytes (an odd last byte is ignored).
    void SetSamples(const int16_t* samples, size_t sizeBytes);
    // The trace drawn last (empty before the first block).
    [[nodiscard]] const Gfx::Surface& GetImage() const { return m_image; }

    // The sample index of column x for n samples over width columns, within 0 .. n - 1.
    [[nodiscard]] static size_t SampleIndex(int32_t x, size_t n, int32_t width);

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;

private:
    Gfx::Surface m_image;
};
