/*
 * Draws a filled bar whose length is in proportion to a value from a callback, clamped to the
 * range in Settings. Create stores the settings and source, makes the window or reuses an existing
 * one, and restarts the refresh timer. Each timer tick only invalidates the window, and OnPaint
 * asks GetBarPixels, which calls the source again. A stylus release sends the owner a fixed
 * notification code.
 */
#include "screen/CVekGauge.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <cstdio>

CVekGauge::CVekGauge(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekGauge::~CVekGauge()
{
    Destroy();
}

bool CVekGauge::Create(bool enabled, const Gfx::Rect& rect, const Settings& settings, std::function<double()> source,
    Ui::WindowHandle parent, uint32_t id)
{
    m_settings = settings;
    m_source = std::move(source);
    const uint32_t windowStyle = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    // Create can be called again on an existing window; it then only moves it and applies the new
    // settings and timer.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, rect, parent, id, L""}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), rect, Ui::Repaint::Yes);
    (void)Ui::KillTimer(GetHandle(), kRefreshTimer);
    // The old timer is killed first, so a period of 0 stops refreshing, and a new period replaces
    // the old one instead of running beside it.
    if (m_settings.RefreshMs != 0)
        (void)Ui::SetTimer(GetHandle(), kRefreshTimer, m_settings.RefreshMs);
    Refresh();
    return true;
}

void CVekGauge::Refresh()
{
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

int32_t CVekGauge::GetBarPixels() const
{
    // Without a source the value is Minimum, so the bar is empty. A value outside the range is
    // clamped, so the bar never goes past the edge.
    const double value = std::clamp(m_source ? m_source() : m_settings.Minimum, m_settings.Minimum, m_settings.Maximum);
    const double fraction = (value - m_settings.Minimum) / (m_settings.Maximum - m_settings.Minimum);
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // For example, with range 0..100, value 25 and a horizontal client width of 200, the fraction
    // 0.25 gives 50 pixels; the conversion truncates toward zero.
    return static_cast<int32_t>(fraction * (m_settings.Vertical ? client.Height() : client.Width()));
}

void CVekGauge::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The whole client area is painted first, so the part the bar leaves empty shows the
    // background.
    painter.FillRect(client, m_settings.Background);
    const int32_t bar = GetBarPixels();
    const Gfx::Rect filled = m_settings.Vertical ? Gfx::Rect{client.Left, client.Bottom - bar, client.Right, client.Bottom}
                                                 : Gfx::Rect{client.Left, client.Top, client.Left + bar, client.Bottom};
    painter.FillRect(filled, m_settings.Bar);
}

void CVekGauge::OnTimer(uintptr_t id)
{
    if (id == kRefreshTimer)
        Refresh();
}

void CVekGauge::OnStylusUp(Gfx::Point)
{
    // Lifting the stylus on the gauge reports this code to the owner with a zero argument, if
    // there is an owner.
    constexpr uint32_t kInputConfirmed = 0x604;
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kInputConfirmed, 0);
}

void CVekGauge::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("orientation", m_settings.Vertical ? "vertical" : "horizontal");
    char range[64];
    // %g keeps the range short: 0 and 100 print as "0,100".
    std::snprintf(range, sizeof range, "%g,%g", m_settings.Minimum, m_settings.Maximum);
    writer.Field("range", range);
    writer.Field("refresh", static_cast<int64_t>(m_settings.RefreshMs));
    writer.ColorField("back-color", m_settings.Background);
    writer.ColorField("bar-color", m_settings.Bar);
    writer.Field("bar", GetBarPixels());
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}
