/*
 * Shows one line of text in a small child window near the bottom-right corner of the screen and
 * hides it again by timer. CreateOver makes the window over a parent; each Show measures the text
 * with the default font, places, raises and repaints the window, then starts the kHideTimer timer
 * for kShowMs. OnTimer hides it when that timer fires, and painting draws the stored text centred
 * on the kBackground fill.
 */
#include "app/CVekTooltip.h"

#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/Painter.h"

#include <algorithm>

namespace {

constexpr Gfx::Rect kCreatedBounds{100, 100, 190, 120};
constexpr int32_t kRightMargin = 20;
constexpr int32_t kBottomOffset = 46;
constexpr int32_t kPadding = 10;
constexpr int32_t kHeight = 20;

int32_t TextWidth(std::wstring_view text)
{
    // A 1×1 scratch surface is enough because CalcRect only measures the text into rect.
    Gfx::Surface scratch = Gfx::Surface::Create(1, 1);
    Gfx::Painter painter(scratch);
    painter.SetFont(Gfx::FontLibrary::GetDefaultFont());
    Gfx::Rect rect{0, 0, 0, 0};
    // The whole text on one line: a text wider than the screen puts the tip
    // at the left edge, where it is cut when drawn.
    painter.DrawText(text, rect, Gfx::TextFormat::CalcRect | Gfx::TextFormat::SingleLine);
    return rect.Width();
}

} // namespace

bool CVekTooltip::CreateOver(Ui::WindowHandle parent)
{
    if (!Create({L"CVekTooltip", Ui::WS_CHILD, kCreatedBounds, parent, 0, L""}))
        return false;
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    return true;
}

void CVekTooltip::Show(std::wstring_view text)
{
    m_text = text;
    const int32_t width = TextWidth(m_text);
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    // For a 240-wide screen and a 150-wide text, x = 240 − 150 − 20 = 70; a text wider than 220
    // gives 0.
    const int32_t x = std::max(0, screen.Width - width - kRightMargin);
    // The window is 46 above the bottom edge, 20 high and 10 wider than the text.
    const int32_t y = screen.Height - kBottomOffset;
    (void)Ui::MoveWindow(GetHandle(), {x, y, x + width + kPadding, y + kHeight}, Ui::Repaint::Yes);
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    (void)Ui::ShowWindow(GetHandle(), Ui::ShowMode::Show);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::Yes);
    (void)Ui::SetTimer(GetHandle(), kHideTimer, kShowMs);
}

bool CVekTooltip::OnEraseBackground(Gfx::Painter& painter)
{
    painter.FillRect(Ui::GetClientRect(GetHandle()), kBackground);
    return true;
}

void CVekTooltip::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    painter.SetFont(Gfx::FontLibrary::GetDefaultFont());
    painter.SetTextColor(Gfx::kBlack);
    Gfx::Rect client = Ui::GetClientRect(GetHandle());
    painter.DrawText(m_text, client,
        Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::WordEllipsis);
}

void CVekTooltip::OnTimer(uintptr_t id)
{
    // Only the hide timer matters; killing it makes each hide one-shot until Show starts it again.
    if (id != kHideTimer)
        return;
    (void)Ui::KillTimer(GetHandle(), kHideTimer);
    (void)Ui::ShowWindow(GetHandle(), Ui::ShowMode::Hide);
}

void CVekTooltip::DescribeTo(Ui::DumpWriter& writer) const
{
    // Only the text is dumped, not the position.
    writer.TextField("tip", m_text);
}
