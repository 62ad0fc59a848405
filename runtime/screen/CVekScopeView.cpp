/*
 * Turns one block of signed 16-bit samples into a cached white surface with a black trace, sized
 * to the window's client area, and paints that surface until the next block arrives. SetSamples
 * redraws the whole surface for each block and uses SampleIndex to choose a sample for every
 * column. OnPaint only copies the cached surface.
 */
#include "screen/CVekScopeView.h"

#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/Painter.h"

#include <algorithm>
#include <cmath>

CVekScopeView::~CVekScopeView()
{
    Destroy();
}

bool CVekScopeView::Create(const Gfx::Rect& rect, Ui::WindowHandle parent, uint32_t id)
{
    return IsCreated() || Ui::Window::Create({kClassName, Ui::WS_CHILD | Ui::WS_VISIBLE, rect, parent, id, L""});
}

size_t CVekScopeView::SampleIndex(int32_t x, size_t n, int32_t width)
{
    if (n == 0 || width <= 0)
        return 0;
    const double step = static_cast<double>(n) / width;
    // Rounding the last columns' positions can reach n: the last sample then.
    const auto index = static_cast<size_t>(std::lround(x * step));
    // For example, with n = 1 and width = 4 the step is 0.25, and column 3 rounds 0.75 up to 1;
    // the clamp turns that into 0.
    return std::min(index, n - 1);
}

void CVekScopeView::SetSamples(const int16_t* samples, size_t sizeBytes)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // A new surface is made for every block, so a window that was resized gets a trace of its
    // current size; if the client area is empty, nothing is drawn or invalidated.
    m_image = Gfx::Surface::Create(client.Width(), client.Height(), Gfx::kWhite);
    if (m_image.IsEmpty())
        return;
    const size_t n = samples != nullptr ? sizeBytes / 2 : 0;
    if (n > 0) {
        const int32_t width = client.Width();
        const int32_t height = client.Height();
        // A full-scale sample spans the height around the middle: with height 66, sample 32767
        // maps to 33 + 33 = 66 and sample -32768 to -33 + 33 = 0.
        const double yscale = static_cast<double>(height) / 65536.0;
        auto y = [&](size_t i) { return static_cast<int32_t>(std::lround(samples[i] * yscale)) + height / 2; };
        Gfx::Painter painter(m_image);
        painter.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 1));
        painter.MoveTo({0, y(0)});
        for (int32_t x = 1; x < width; ++x)
            painter.LineTo({x, y(SampleIndex(x, n, width))});
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekScopeView::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    if (m_image.IsEmpty())
        painter.FillRect(Ui::GetClientRect(GetHandle()), Gfx::kWhite);
    else
        painter.Blit({0, 0}, m_image, m_image.GetBounds());
}
