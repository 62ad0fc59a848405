/*
 * Keeps a scrolling level history in an off-screen surface. Each SetLevels call shifts the inner
 * area two pixels left, draws the new level as a one-pixel column at its right edge and
 * invalidates the window. OnPaint then copies the surface out.
 */
#include "screen/CVekBarGraph.h"

#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/Painter.h"

#include <algorithm>
#include <cstring>

CVekBarGraph::~CVekBarGraph()
{
    Destroy();
}

bool CVekBarGraph::Create(const Gfx::Rect& rect, Ui::WindowHandle parent, uint32_t id)
{
    return IsCreated() || Ui::Window::Create({kClassName, Ui::WS_CHILD | Ui::WS_VISIBLE, rect, parent, id, L""});
}

void CVekBarGraph::SetRange(int32_t minimum, int32_t maximum)
{
    if (minimum < maximum) {
        m_minimum = minimum;
        m_maximum = maximum;
    }
}

void CVekBarGraph::SetLevels(int32_t level)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The surface takes the client size of the first call and keeps it; when it cannot be made,
    // the level is dropped.
    if (m_image.IsEmpty()) {
        m_image = Gfx::Surface::Create(client.Width(), client.Height(), Gfx::kWhite);
        if (m_image.IsEmpty())
            return;
        Gfx::Painter frame(m_image);
        frame.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 1));
        frame.SetBrush(Gfx::Brush::Solid(Gfx::kWhite));
        frame.Rectangle(m_image.GetBounds());
    }
    // Example: a 100 x 40 client gives an inner area 4..96 across and 5..35 down, 92 by 30 pixels,
    // clear of the 1-pixel frame.
    const Gfx::Rect inner = m_image.GetBounds().Inflate(-4, -5);
    if (inner.IsEmpty())
        return;
    // The history moves 2 pixels to the left; the strip it uncovers is white.
    const int32_t shift = std::min(2, inner.Width());
    for (int32_t y = inner.Top; y < inner.Bottom; ++y) {
        uint32_t* row = m_image.Row(y);
        std::memmove(row + inner.Left, row + inner.Left + shift,
            static_cast<size_t>(inner.Width() - shift) * sizeof(uint32_t));
        std::fill(row + inner.Right - shift, row + inner.Right, Gfx::kWhite);
    }
    const int32_t height = inner.Height();
    const float fraction = static_cast<float>(level - m_minimum) / static_cast<float>(m_maximum - m_minimum);
    // Example, range 0..100, inner height 30: level 50 gives 0.5 x 30 + 0.5 = 15.5, so h = 15.
    // Levels outside the range clamp to 0 or 30. Green stops at 18, orange at 24.
    const int32_t h = std::clamp(static_cast<int32_t>(fraction * static_cast<float>(height) + 0.5f), 0, height);
    const int32_t t1 = std::min(h, static_cast<int32_t>(height * 0.6));
    const int32_t t2 = std::min(h, static_cast<int32_t>(height * 0.8));
    const int32_t x = inner.Right - 1;
    const int32_t bottom = inner.Bottom - 1;
    Gfx::Painter painter(m_image);
    // Paints the rows from height from (inclusive) to height to (exclusive), counted up from the
    // bottom row; h = 15 lights rows 34 up to 20 in the example.
    auto column = [&](int32_t from, int32_t to, uint32_t colour) {
        for (int32_t y = bottom - from; y > bottom - to; --y)
            painter.SetPixel({x, y}, colour);
    };
    column(0, t1, kGreen);
    if (t2 > t1)
        column(t1, t2, kOrange);
    if (h > t2)
        column(t2, h, kRed);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekBarGraph::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    // Erasing is skipped, so this covers the whole client in either case.
    if (m_image.IsEmpty())
        painter.FillRect(Ui::GetClientRect(GetHandle()), Gfx::kWhite);
    else
        painter.Blit({0, 0}, m_image, m_image.GetBounds());
}
