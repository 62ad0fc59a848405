/*
 * Draws a 21-segment level meter and a falling peak marker into an off-screen surface, then copies
 * it to the window on each paint. Create starts a timer whose ticks only invalidate the window.
 * Each resulting paint calls Render, which reads the level from SetLevel, lights the segments
 * GetLitSegments counts and moves the marker one step, so the marker falls at the timer's pace.
 */
#include "screen/CVekVUMeter.h"

#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/Painter.h"

#include <algorithm>
#include <array>

namespace {

// Lit and unlit colours of the three bands (0x00BBGGRR).
constexpr uint32_t kLit[] = {0x00FF00, 0x0080FF, 0x0000FF};
constexpr uint32_t kUnlit[] = {0xC1FFC1, 0xAAD5FF, 0xC1C1FF};

// Segments 1 to 12 give band 0, 13 to 19 band 1, and 20 and 21 band 2; the band indexes kLit and
// kUnlit.
int32_t Band(int32_t segment)
{
    return segment <= 12 ? 0 : segment <= 19 ? 1 : 2;
}

} // namespace

CVekVUMeter::~CVekVUMeter()
{
    // The timer is killed while the handle is still valid, before Destroy.
    if (IsCreated())
        (void)Ui::KillTimer(GetHandle(), kTimer);
    Destroy();
}

bool CVekVUMeter::Create(const Gfx::Rect& rect, Ui::WindowHandle parent)
{
    if (!IsCreated() && !Ui::Window::Create({kClassName, Ui::WS_CHILD | Ui::WS_VISIBLE, rect, parent, kId, L""}))
        return false;
    // These lines also run when the window already exists, so a second Create resets the range and
    // the marker and sets the timer again.
    m_minimum = 0.0;
    m_maximum = 100.0;
    // This equals Render's resting row, work.Bottom - 4, when the work area ends 5 pixels inside
    // the client's bottom.
    m_markerY = Ui::GetClientRect(GetHandle()).Bottom - 9;
    (void)Ui::SetTimer(GetHandle(), kTimer, kPeriodMs);
    return true;
}

int32_t CVekVUMeter::GetLitSegments() const
{
    const double f = (m_level - m_minimum) / (m_maximum - m_minimum);
    // Below 5 % the meter is dark, as its marker rests at the bottom then:
    // the rounding term alone would light the first segment at level 0.
    if (f < 0.05)
        return 0;
    // For example, f 0.5 gives 0.55 * 21 = 11.55, so 11 segments; f 1.0 gives 22.05, clamped to
    // 21.
    return std::clamp(static_cast<int32_t>((f + 0.05) * kSegments), 0, kSegments);
}

void CVekVUMeter::Render()
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The surface is rebuilt whenever the client size changes, so a resize never draws into a
    // stale image.
    if (m_image.IsEmpty() || m_image.GetSize() != Gfx::Size{client.Width(), client.Height()})
        m_image = Gfx::Surface::Create(client.Width(), client.Height(), Gfx::kWhite);
    if (m_image.IsEmpty())
        return;
    Gfx::Painter painter(m_image);
    painter.FillRect(m_image.GetBounds(), Gfx::kWhite);
    const Gfx::Rect work = client.Inflate(0, -5);
    const double f = std::clamp((m_level - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0);
    const int32_t lit = GetLitSegments();
    const int32_t rest = work.Bottom - 4;
    // The marker jumps up to a higher level and falls back a pixel at a time.
    const int32_t target = f < 0.05 ? rest : rest - static_cast<int32_t>((work.Bottom - work.Top - 7) * f + 0.5);
    if (m_markerY > target)
        m_markerY = target;
    else if (m_markerY < rest)
        ++m_markerY;

    painter.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 1));
    painter.SetBrush(Gfx::Brush::Solid(Gfx::kWhite));
    painter.Rectangle({work.Left, work.Top, work.Right - 10, work.Bottom});
    // With a work height of 216, each segment takes 10 pixels and is filled 9 high, leaving a
    // one-pixel gap.
    const int32_t s = (work.Bottom - work.Top - 6) / kSegments;
    for (int32_t i = 1; i <= kSegments; ++i) {
        const uint32_t colour = i <= lit ? kLit[Band(i)] : kUnlit[Band(i)];
        painter.FillRect(Gfx::Rect::FromSize(work.Left + 4, work.Bottom - s * i - 2, work.Right - work.Left - 18, s - 1),
            colour);
    }
    const std::array<Gfx::Point, 3> marker{
        {{work.Right - 8, m_markerY}, {work.Right - 2, m_markerY + 5}, {work.Right - 2, m_markerY - 5}}};
    painter.SetPen(Gfx::Pen::Solid(kLit[1], 1));
    painter.SetBrush(Gfx::Brush::Solid(kLit[1]));
    painter.Polygon(marker);
}

void CVekVUMeter::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    Render();
    if (!m_image.IsEmpty())
        painter.Blit({0, 0}, m_image, m_image.GetBounds());
}

void CVekVUMeter::OnTimer(uintptr_t id)
{
    // Erase::No keeps the background unpainted, since Render fills the whole surface itself.
    if (id == kTimer)
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}
