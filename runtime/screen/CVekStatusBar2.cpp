/*
 * Draws one small status element showing the clock, a row of progress cells for a link in
 * progress, or the shift and second key state as coloured dots. Create fixes the progress cell
 * layout, Update decides which of the three to show and reports whether anything changed, and
 * DrawContent paints from the values Update stored. DescribeContent writes the same state to the
 * dump. The key state is read only once, at construction.
 */
#include "screen/CVekStatusBar2.h"

#include "screen/IVekStatusSource.h"
#include "screen/StatusWindows.h"
#include "shell/HalLibrary.h"

#include "foundation/CVekTime.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"

CVekStatusBar2::CVekStatusBar2()
    : CVekStatusElement(L"CVekStatusBar2")
{
    // If the HAL library does not bind, the entry is missing or the read returns 0, m_keyState
    // keeps its initial value; the second value read is not used.
    uint32_t state = 0;
    uint32_t second = 0;
    if (BindHalLibrary()) {
        if (auto read = GetHalEntries().VEKHAL_ReadKeyState; read != nullptr && read(&state, &second) != 0)
            m_keyState = state;
    }
}

bool CVekStatusBar2::Create(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The progress cells take the middle three-fifths of the width; from 21 pixels of height up
    // they lose a third at top and bottom, from 11 to 20 they lose 2 pixels each side, and below
    // 11 they keep the full height.
    Gfx::Rect area{width / 5, 0, 4 * width / 5, height};
    if (height >= 21) {
        area.Top += height / 3;
        area.Bottom -= height / 3;
    } else if (height >= 11) {
        area.Top += 2;
        area.Bottom -= 2;
    }
    // Ten cells when each gets at least 5 pixels, else as many 4-pixel cells as fit: a 100-wide
    // element gives a 60-pixel area of 10 cells of 6, a 40-wide one a 24-pixel area of 6 cells of
    // 4, and a 10-wide one fails with a count of 1.
    int32_t count = 10;
    int32_t step = area.Width() / count;
    if (step < 5) {
        count = area.Width() / 4;
        if (count < 2)
            return false;
        step = area.Width() / count;
    }
    m_cellArea = area;
    m_cellCount = count;
    m_cellStep = step;
    return CVekStatusElement::Create(x, y, width, height);
}

bool CVekStatusBar2::Update()
{
    IVekStatusSource* source = GetStatusSource();
    TStatusLink link;
    // The result says whether a redraw is needed; a link in state 3, 4 or 8 shows progress, and a
    // percentage over 100 is shown as 0.
    if (source != nullptr && source->GetLink(link) && (link.State == 3 || link.State == 4 || link.State == 8)) {
        const uint32_t percent = link.Percent > 100 ? 0 : link.Percent;
        const bool changed = m_mode != Mode::Progress || percent != m_percent;
        m_mode = Mode::Progress;
        m_percent = percent;
        return changed;
    }
    if (m_mode == Mode::Progress)
        m_mode = Mode::None; // leaving the progress is no change of its own
    const uint32_t keys = m_keyState;
    // With neither key bit set the clock shows, and a redraw is reported only when the mode or the
    // formatted text changes.
    if ((keys & (kShiftBit | kSecondBit)) == 0) {
        const bool twelve = source != nullptr && source->IsClock12Hour();
        const std::wstring text =
            Platform::AnsiToWide(CVekTime::GetCurrentTime().Format(twelve ? "%G%:%N %P" : "%H%:%N"));
        const bool changed = m_mode != Mode::Clock || text != m_clockText;
        m_mode = Mode::Clock;
        m_clockText = text;
        return changed;
    }
    const bool changed = m_mode != Mode::Keys || keys != m_drawnKeyState;
    m_mode = Mode::Keys;
    m_drawnKeyState = keys;
    return changed;
}

void CVekStatusBar2::DrawContent(Gfx::Painter& painter, const Gfx::Rect& area)
{
    // Read once, so the whole draw follows one mode.
    const Mode mode = m_mode;
    if (mode == Mode::Clock) {
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        painter.SetTextColor(m_textColour);
        Gfx::Rect text = area;
        (void)painter.DrawText(m_clockText, text,
            Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine);
        return;
    }
    if (mode == Mode::Keys) {
        const int32_t left = (area.Width() - 20) / 2;
        const bool shift = (m_drawnKeyState & kShiftBit) != 0;
        const bool second = (m_drawnKeyState & kSecondBit) != 0;
        painter.SetPen(Gfx::Pen::None());
        // Both keys give two 10-pixel dots, orange above left and blue below right; one key gives
        // a single 20-pixel dot, orange for shift and blue for second.
        if (shift && second) {
            painter.SetBrush(Gfx::Brush::Solid(kOrange));
            painter.Ellipse(Gfx::Rect::FromSize(left, 4, 10, 10));
            painter.SetBrush(Gfx::Brush::Solid(kBlue));
            painter.Ellipse(Gfx::Rect::FromSize(left + 10, 14, 10, 10));
        } else {
            painter.SetBrush(Gfx::Brush::Solid(shift ? kOrange : kBlue));
            painter.Ellipse(Gfx::Rect::FromSize(left, 4, 20, 20));
        }
        return;
    }
    const int32_t filled = static_cast<int32_t>(m_percent) / m_cellCount;
    painter.SetPen(Gfx::Pen::Solid(m_fillColour, 1));
    painter.SetBrush(Gfx::Brush::None());
    // Each cell is one pixel narrower than the step, leaving a gap; cells with an index below
    // filled are solid, the rest are outlined.
    for (int32_t i = 0; i < m_cellCount; ++i) {
        const Gfx::Rect cell =
            Gfx::Rect::FromSize(m_cellArea.Left + i * m_cellStep, m_cellArea.Top, m_cellStep - 1, m_cellArea.Height());
        if (i < filled)
            painter.FillRect(cell, m_fillColour);
        else
            painter.Rectangle(cell);
    }
}

void CVekStatusBar2::DescribeContent(Ui::DumpWriter& writer) const
{
    // The names are indexed by the mode's value, so they must keep the order of those values.
    static constexpr const char* kModes[] = {"none", "clock", "progress", "keys"};
    writer.Field("mode", kModes[static_cast<int>(m_mode.load())]);
    writer.Field("cells", static_cast<int64_t>(m_cellCount));
    if (m_mode == Mode::Clock)
        writer.TextField("clock", m_clockText);
    if (m_mode == Mode::Progress)
        writer.Field("percent", static_cast<int64_t>(m_percent));
    if (m_mode == Mode::Keys)
        writer.Field("keys", static_cast<int64_t>(m_drawnKeyState));
}
