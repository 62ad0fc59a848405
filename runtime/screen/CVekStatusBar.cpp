/*
 * Draws the status bar's cells on each paint and keeps it repainting through a timer that each
 * tick stops. OnPaint fills the band, clips each cell to its own rectangle and hands it to
 * PaintCell, which dispatches on the cell's kind and records in m_shown what it drew, for
 * DescribeTo. The repaint interval is shared state: cells painted earlier in a round can shorten
 * m_intervalMs, and the information, voice-text and position cells restart the timer with it.
 * SetStatusText and CycleKeyMode change cell kinds or voice state, then ask for a repaint.
 */
#include "screen/CVekStatusBar.h"

#include "screen/IVekStatusSource.h"
#include "screen/StatusWindows.h"

#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kRed = 0x0000FF;    // 0x00BBGGRR
constexpr uint32_t kOrange = 0x0080FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGrey = 0x808080;
// Intervals the cells leave in m_intervalMs: a link in progress, the position text, a plain
// second, and the quiet default the information cell leaves for the next round.
constexpr uint32_t kLinkIntervalMs = 250;
constexpr uint32_t kPositionIntervalMs = 500;
constexpr uint32_t kSecondIntervalMs = 1000;
constexpr uint32_t kQuietIntervalMs = 15000;
// How long after SetStatusText item 6 the voice text stays in the voice-text cell.
constexpr uint32_t kVoiceTextKeptMs = 1500;
constexpr uint32_t kSingleCentered =
    Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix;

// The load result is ignored, so a picture that fails to load is returned as the failed load left
// it.
CVekBitmap ResourcePicture(uint32_t id)
{
    CVekBitmap picture;
    (void)picture.LoadResource(id);
    return picture;
}

// Formats the current time with a CVekTime pattern and widens the result for drawing.
std::wstring TimeText(const char* pattern)
{
    return Platform::AnsiToWide(CVekTime::GetCurrentTime().Format(pattern));
}

} // namespace

CVekStatusBar::CVekStatusBar() = default;

// The flag is set before loading, so pictures that fail to load are not tried again on later
// paints.
void CVekStatusBar::LoadPictures()
{
    if (m_picturesLoaded)
        return;
    m_picturesLoaded = true;
    m_mainsPicture = ResourcePicture(1101);
    m_blinkPicture = ResourcePicture(1102);
    m_logoPicture = ResourcePicture(1120);
    for (uint32_t i = 0; i < 5; ++i)
        m_linkPictures[i] = ResourcePicture(1105 + i);
    for (uint32_t i = 0; i < 4; ++i)
        m_rotatingPictures[i] = ResourcePicture(1111 + i);
}

// Built on first use and kept for the bar's life; SmallFont follows the same pattern.
const CFontStyle& CVekStatusBar::TextFont()
{
    if (!m_textFont)
        m_textFont.emplace("Tahoma,8,B");
    return *m_textFont;
}

const CFontStyle& CVekStatusBar::SmallFont()
{
    if (!m_smallFont)
        m_smallFont.emplace("Tahoma,6");
    return *m_smallFont;
}

CVekStatusBar::~CVekStatusBar()
{
    Destroy();
}

bool CVekStatusBar::Create(Ui::WindowHandle owner)
{
    (void)owner; // a pop-up of its own: the owner only decides when it shows
    // The band is kHeight pixels tall and screen-wide on the screen's bottom edge; Reposition can
    // later lift it above the task bar.
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    const Gfx::Rect bounds{0, screen.Height - kHeight, screen.Width, screen.Height};
    if (!Ui::Window::Create({kClassName, Ui::WS_POPUP, bounds, Ui::WindowHandle::None, 0, L"", true}))
        return false;
    // The first repaint comes after the initial 5000 ms; from then on the cycling cells keep the
    // timer going.
    RestartTimer();
    return true;
}

// The width check runs before the cell is added, so the cell that crosses the screen's edge is
// still accepted: on a 240-pixel screen with 200 used, a 60-pixel cell is added (260 used) and the
// next one is refused.
bool CVekStatusBar::AddCell(int32_t kind, int32_t width)
{
    if (m_cellCount >= kMaxCells || m_usedWidth > Ui::Display::GetScreenSize().Width)
        return false;
    m_cells[m_cellCount++] = {kind, width};
    m_usedWidth += width;
    return true;
}

void CVekStatusBar::Reposition(bool fullScreen)
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    const int32_t bottom = fullScreen ? screen.Height : screen.Height - GetTaskBarHeight();
    (void)Ui::MoveWindow(GetHandle(), {0, bottom - kHeight, screen.Width, bottom}, Ui::Repaint::Yes);
}

void CVekStatusBar::Repaint()
{
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

// Starts the repaint timer with whatever m_intervalMs holds at the time of the call;
// m_timerRunning records whether that succeeded.
void CVekStatusBar::RestartTimer()
{
    m_timerRunning = Ui::SetTimer(GetHandle(), kRepaintTimer, m_intervalMs);
}

void CVekStatusBar::OnTimer(uintptr_t id)
{
    if (id != kRepaintTimer)
        return;
    (void)Ui::KillTimer(GetHandle(), kRepaintTimer);
    m_timerRunning = false;
    Repaint();
}

void CVekStatusBar::CycleKeyMode()
{
    // Acts only on the first cell of the three cycling kinds, then returns.
    for (size_t i = 0; i < m_cellCount; ++i) {
        StatusCell& cell = m_cells[i];
        if (cell.Kind != kInformation && cell.Kind != kVoiceText && cell.Kind != kPosition)
            continue;
        if (cell.Kind == kInformation) {
            // Voice text is offered only while cell 0 is the voice cell, which SetStatusText item
            // 0 decides.
            cell.Kind = m_cells[0].Kind == kVoice ? kVoiceText : kPosition;
        } else if (cell.Kind == kVoiceText) {
            cell.Kind = kPosition;
        } else {
            cell.Kind = kInformation;
            // A full second means the information cell draws date and time on this repaint,
            // instead of a blank round at the 500 ms the position cell left.
            m_intervalMs = kSecondIntervalMs;
        }
        Repaint();
        return;
    }
}

int CVekStatusBar::SetStatusText(int item, intptr_t value)
{
    // Items 0 to 8 are handled, each followed by a repaint, and answered with 1; a negative item
    // or one above 8 is ignored and answered with 0.
    if (item < 0 || item > 8)
        return 0;
    if (item == 0) {
        // Voice on makes cell 0 the voice cell, off makes it the variable-text cell; voice off
        // also turns cell 1 back into the information cell.
        if (m_cellCount > 0)
            m_cells[0].Kind = value != 0 ? kVoice : kVariable;
        if (value == 0 && m_cellCount > 1)
            m_cells[1].Kind = kInformation;
    } else if (item <= 5) {
        // Items 1 to 5 set m_voiceFlags 0 to 4.
        m_voiceFlags[item - 1] = value != 0;
    } else if (item == 6) {
        // A voice result {level, text}: the caller keeps and frees it.
        if (const auto* result = reinterpret_cast<const VoiceResult*>(value)) {
            m_voiceLevel = result->Level;
            wchar_t text[160];
            // The level is written without its sign: a level of -3 gives "(3) " followed by the
            // text.
            std::swprintf(text, 160, L"(%d) %ls", std::abs(result->Level), result->Text.c_str());
            m_voiceText = text;
            // Stamped so the voice-text cell shows the text for kVoiceTextKeptMs only.
            m_voiceTextTick = Platform::GetTickCount();
        }
    } else if (item == 7) {
        m_voiceThreshold = static_cast<int32_t>(value);
    } else {
        m_voiceAlternate = value != 0;
    }
    Repaint();
    return 1;
}

void CVekStatusBar::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    LoadPictures();
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The outline takes the text colour and the fill the background colour, covering the whole
    // band because background erasing is skipped.
    painter.SetPen(Gfx::Pen::Solid(m_textColour, 1));
    painter.SetBrush(Gfx::Brush::Solid(kBackground));
    painter.Rectangle(client);
    painter.SetTextColor(m_textColour);
    painter.SetBackgroundColor(kBackground);
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    painter.SetFont(TextFont().GetFont());
    int32_t x = client.Left;
    for (size_t i = 0; i < m_cellCount; ++i) {
        const Gfx::Rect cell{x, client.Top, x + m_cells[i].Width, client.Bottom};
        // Save, clip and Restore keep a long text or picture inside its own cell and keep the clip
        // from carrying over to the next cell.
        painter.Save();
        painter.IntersectClip(cell);
        PaintCell(painter, i, cell);
        painter.Restore();
        x += m_cells[i].Width;
        // A one-pixel separator in each cell's last column, drawn between cells only, not after
        // the last.
        if (i + 1 < m_cellCount) {
            painter.SetPen(Gfx::Pen::Solid(kSeparator, 1));
            painter.Line({x - 1, client.Height() - 2}, {x - 1, 0});
        }
    }
    // Counted after painting, so the blinking cell shows its picture on paints 0, 2, 4 and so on.
    ++m_paints;
}

void CVekStatusBar::PaintCell(Gfx::Painter& painter, size_t index, const Gfx::Rect& cell)
{
    CellShown& shown = m_shown[index];
    // Cleared first so the dump never keeps what an earlier paint showed here; Value -1 means
    // nothing to report.
    shown = {};
    // Reset for each cell, since the cell painted before may have switched to the small font.
    painter.SetFont(TextFont().GetFont());
    painter.SetTextColor(m_textColour);
    switch (m_cells[index].Kind) {
    case kBattery:
        PaintBattery(painter, cell, shown);
        break;
    case kLevelBars:
        PaintLevelBars(painter, cell, shown);
        break;
    case kRotating: {
        static constexpr const wchar_t* kWords[] = {L"GPRS", L"GSM", L"WIFI", L"BT"};
        // The phase advances on each paint through 0 to 7: phases 1 to 4 show the first picture
        // with one of the four words below it, 5 to 7 show pictures 1 to 3 alone (phase 6 gives
        // m_rotatingPictures[2]), and phase 0 shows nothing.
        m_phase = (m_phase + 1) % 8;
        shown.Value = m_phase;
        if (m_phase >= 1 && m_phase <= 4) {
            DrawPicture(painter, m_rotatingPictures[0], cell.Left, cell.Top);
            painter.SetFont(SmallFont().GetFont());
            Gfx::Rect word{cell.Left, cell.Top + 14, cell.Right, cell.Bottom};
            (void)painter.DrawText(kWords[m_phase - 1], word, kSingleCentered);
            shown.Text = kWords[m_phase - 1];
        } else if (m_phase >= 5) {
            DrawPicture(painter, m_rotatingPictures[m_phase - 4], cell.Left, cell.Top);
        }
        break;
    }
    case kClock:
        PaintClock(painter, cell, shown);
        break;
    case kInformation:
        PaintInformation(painter, cell, shown);
        break;
    case kLinkState:
        PaintLink(painter, cell, shown);
        break;
    case kLogo:
        DrawPicture(painter, m_logoPicture, cell.Left, cell.Top);
        break;
    case kBlinking:
        shown.Value = m_paints % 2 == 0 ? 1 : 0;
        if (shown.Value == 1)
            DrawPicture(painter, m_blinkPicture, cell.Left, cell.Top);
        break;
    case kVariable: {
        IVekStatusSource* source = GetStatusSource();
        // Without a status source the cell stays empty.
        shown.Text = source != nullptr ? source->GetInfoText() : std::wstring();
        Gfx::Rect text = cell;
        (void)painter.DrawText(shown.Text, text, kSingleCentered);
        break;
    }
    case kVoice: {
        // The voice icons are the voice library's resources; what is known
        // is the level against the threshold.
        shown.Value = m_voiceLevel;
        // A nonzero level is reported once and then cleared, and the interval drops to a second
        // for the next round.
        if (m_voiceLevel != 0) {
            m_voiceLevel = 0;
            m_intervalMs = kSecondIntervalMs;
        }
        break;
    }
    case kVoiceText: {
        PaintCorner(painter, cell, L"VO");
        // The text shows only within 1500 ms of the last voice result; the timer is restarted at a
        // second on each paint of this cell, so the text goes within a second of its time running
        // out.
        if (!m_voiceText.empty() && Platform::GetTickCount() - m_voiceTextTick < kVoiceTextKeptMs) {
            Gfx::Rect text = cell;
            painter.SetFont(TextFont().GetFont());
            (void)painter.DrawText(m_voiceText, text, kSingleCentered);
            shown.Text = m_voiceText;
        }
        m_intervalMs = kSecondIntervalMs;
        RestartTimer();
        break;
    }
    case kPosition: {
        PaintCorner(painter, cell, L"IT");
        IVekStatusSource* source = GetStatusSource();
        shown.Text = source != nullptr ? source->GetPositionText() : std::wstring();
        Gfx::Rect text = cell;
        painter.SetFont(TextFont().GetFont());
        (void)painter.DrawText(shown.Text, text, kSingleCentered);
        // While this cell is shown, the position text refreshes every 500 ms.
        m_intervalMs = kPositionIntervalMs;
        RestartTimer();
        break;
    }
    default:
        break;
    }
}

void CVekStatusBar::PaintBattery(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown)
{
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    // No power status, mains power and a percentage above 100 all show the mains picture; only
    // mains power is recorded as "mains".
    if (!power || power->AcOnline || power->BatteryPercent > 100) {
        shown.Text = power && power->AcOnline ? L"mains" : L"unknown";
        DrawPicture(painter, m_mainsPicture, cell.Left, cell.Top);
        return;
    }
    const int32_t percent = power->BatteryPercent;
    shown.Value = percent;
    if (percent < 40) {
        // The cell's background blinks in the warning colour: warning in one
        // period, plain in the next, on the one clock.
        const uint32_t warning = percent < 20 ? kRed : kOrange;
        // The blink follows the tick count, not the paint count: lit in even 2000 ms periods and
        // plain in odd ones, red below 20 percent and orange from 20 to 39.
        const bool lit = (Platform::GetTickCount() / kBlinkPeriodMs) % 2 == 0;
        if (lit)
            painter.FillRect(cell, warning);
        shown.Text = lit ? (percent < 20 ? L"blink-red" : L"blink-orange") : L"blink-plain";
        // Caps the interval at the blink period so the next round comes within one blink, once an
        // information cell restarts the timer with it.
        m_intervalMs = std::min(m_intervalMs, kBlinkPeriodMs);
    } else {
        shown.Text = L"battery";
    }
    // Centres a 32-pixel-wide battery outline; its fill is 20 pixels wide at 100 percent, so 55
    // percent fills 20*55/100 = 11 pixels.
    const int32_t x0 = cell.Left + std::max(0, (cell.Width() - 32) / 2);
    painter.SetPen(Gfx::Pen::Solid(m_textColour, 1));
    painter.SetBrush(Gfx::Brush::None());
    painter.Rectangle({x0 + 2, 6, x0 + 24, 19});
    painter.Rectangle({x0 + 23, 10, x0 + 27, 15});
    painter.FillRect({x0 + 3, 7, x0 + 3 + 20 * percent / 100, 18}, kBlue);
}

void CVekStatusBar::PaintLevelBars(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown)
{
    // The level is not read from anywhere: it falls by 5 on each paint from 100 to 0, shows a red
    // crossed circle at 0, then starts again at 100.
    shown.Value = m_level;
    if (m_level == 0) {
        painter.SetPen(Gfx::Pen::Solid(kRed, 3));
        painter.SetBrush(Gfx::Brush::None());
        const Gfx::Rect sign = Gfx::Rect::FromSize(cell.Left + (cell.Width() - 16) / 2, 5, 16, 16);
        painter.Ellipse(sign);
        painter.Line({sign.Left + 3, sign.Top + 3}, {sign.Right - 4, sign.Bottom - 4});
    } else {
        // Six bars, 3 to 18 pixels tall and 7 pixels apart; bar i turns grey once the level is at
        // or below i*14.3, so at 50 bars 0 to 3 are blue (50 is at least 40) and bars 4 and 5
        // (57.2 and 71.5) are grey.
        for (int32_t i = 0; i < 6; ++i) {
            const int32_t height = 3 * (i + 1);
            const int32_t left = cell.Left + 4 + i * 7;
            uint32_t colour = m_level < 20 ? kRed : m_level < 40 ? kOrange : kBlue;
            if (m_level <= i * 14.3)
                colour = kGrey;
            painter.FillRect({left, 22 - height, left + 3, 22}, colour);
        }
    }
    m_level = m_level == 0 ? 100 : std::max(0, m_level - 5);
}

void CVekStatusBar::PaintClock(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown)
{
    IVekStatusSource* source = GetStatusSource();
    // Without a status source the 24-hour pattern is used.
    if (source == nullptr || !source->IsClock12Hour()) {
        shown.Text = TimeText("%H%:%N");
        Gfx::Rect text = cell;
        (void)painter.DrawText(shown.Text, text, kSingleCentered);
        return;
    }
    shown.Text = TimeText("%G%:%N");
    // In the 12-hour form the time keeps the cell's upper part, stopping 8 pixels short of the
    // bottom, and the am or pm mark goes in small type on a strip from 14 pixels down.
    Gfx::Rect text{cell.Left, cell.Top, cell.Right, cell.Bottom - 8};
    (void)painter.DrawText(shown.Text, text, kSingleCentered);
    const std::wstring mark = TimeText("%p");
    const bool morning = mark == L"am";
    painter.SetFont(SmallFont().GetFont());
    Gfx::Rect strip{cell.Left, cell.Top + 14, cell.Right, cell.Bottom};
    (void)painter.DrawText(mark, strip,
        (morning ? Gfx::TextFormat::Left : Gfx::TextFormat::Right) | Gfx::TextFormat::SingleLine);
    shown.Text += L" " + mark;
}

void CVekStatusBar::PaintInformation(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown)
{
    IVekStatusSource* source = GetStatusSource();
    TStatusLink link;
    // An active link takes over the cell and asks for repaints every 250 ms.
    if (source != nullptr && source->GetLink(link) && link.Active) {
        m_intervalMs = kLinkIntervalMs;
        PaintLink(painter, cell, shown);
    } else if (m_intervalMs >= kSecondIntervalMs) {
        const bool twelve = source != nullptr && source->IsClock12Hour();
        // The date order follows the date-time settings, with a space before the time.
        std::wstring text = TimeText(DateTimeSettings::GetMonthFirst() ? "%M%/%D%/%Y " : "%D%/%M%/%Y ");
        if (!twelve)
            text += TimeText("%H%:%N");
        else
            text += TimeText(Ui::Display::GetScreenSize().Width == 160 ? "%G%:%N" : "%G%:%N%P");
        shown.Text = text;
        Gfx::Rect rect = cell;
        (void)painter.DrawText(text, rect, kSingleCentered);
    } else {
        m_intervalMs = kSecondIntervalMs;
    }
    // The timer restarts with the interval this round settled on; 15000 is then left for the next
    // round, and cells painted before this one can lower it again.
    RestartTimer();
    m_intervalMs = kQuietIntervalMs;
}

void CVekStatusBar::PaintLink(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown)
{
    IVekStatusSource* source = GetStatusSource();
    TStatusLink link;
    if (source == nullptr || !source->GetLink(link))
        return;
    shown.Value = link.State;
    shown.Text = link.Name;
    const CVekBitmap* picture = nullptr;
    switch (link.State) {
    // Link states map to the five link pictures; other states draw no picture, though state 5 can
    // still show progress.
    case 1: case 6: picture = &m_linkPictures[2]; break;
    case 2: case 7: picture = &m_linkPictures[3]; break;
    case 3: picture = &m_linkPictures[0]; break;
    case 4: picture = &m_linkPictures[1]; break;
    case 8: picture = &m_linkPictures[4]; break;
    default: break;
    }
    if (picture != nullptr)
        DrawPicture(painter, *picture, cell.Left, cell.Top);
    const bool progress = link.State == 3 || link.State == 4 || link.State == 5 || link.State == 8;
    // Only progress states with a percentage of 100 or less get the name and the bar.
    if (!progress || link.Percent > 100)
        return;
    painter.SetFont(SmallFont().GetFont());
    Gfx::Rect name{cell.Left + 27, cell.Top, cell.Right, cell.Top + 10};
    (void)painter.DrawText(link.Name, name, Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
    const Gfx::Rect bar{cell.Left + 27, cell.Top + 13, cell.Right - 4, cell.Bottom - 4};
    painter.SetPen(Gfx::Pen::Solid(m_textColour, 1));
    painter.SetBrush(Gfx::Brush::None());
    painter.Rectangle(bar);
    // The fill is proportional: a 60-pixel bar at 45 percent fills 60*45/100 = 27 pixels.
    painter.FillRect({bar.Left, bar.Top, bar.Left + bar.Width() * static_cast<int32_t>(link.Percent) / 100, bar.Bottom},
        kBlue);
}

// Marks the information cell's current mode with a short word in small type at the cell's lower
// right.
void CVekStatusBar::PaintCorner(Gfx::Painter& painter, const Gfx::Rect& cell, const wchar_t* word)
{
    painter.SetFont(SmallFont().GetFont());
    Gfx::Rect corner = cell;
    (void)painter.DrawText(word, corner,
        Gfx::TextFormat::SingleLine | Gfx::TextFormat::Bottom | Gfx::TextFormat::Right);
}

void CVekStatusBar::DrawPicture(Gfx::Painter& painter, const CVekBitmap& picture, int32_t x, int32_t y) const
{
    (void)picture.Draw(painter, x, y, {0, 0, 0, 0}, 1.0F, 1.0F);
}

void CVekStatusBar::OnStylusDown(Gfx::Point point)
{
    int32_t x = 0;
    for (size_t i = 0; i < m_cellCount; ++i) {
        x += m_cells[i].Width;
        // The hit cell is the first whose right edge lies past the tap; only that cell is handled,
        // and taps past the last cell do nothing.
        if (point.X >= x)
            continue;
        switch (m_cells[i].Kind) {
        case kLogo:
            (void)ToggleSoftInputPanel();
            Repaint();
            break;
        case kVoice:
            // Posted only when a status owner window exists.
            if (const Ui::WindowHandle main = GetStatusOwner(); main != Ui::WindowHandle::None)
                (void)Platform::PostMessage(main, Ui::WM_KEYDOWN, 0xC00D0000, 0);
            break;
        case kInformation:
        case kVoiceText:
        case kPosition:
            CycleKeyMode();
            break;
        default:
            break;
        }
        return;
    }
}

void CVekStatusBar::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("interval", static_cast<int64_t>(m_intervalMs));
    for (size_t i = 0; i < m_cellCount; ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "cell %zu kind=%d width=%d", i, m_cells[i].Kind, m_cells[i].Width);
        std::string line = head;
        // Value and text are written only when the last paint set them, since CellShown starts at
        // -1 and empty.
        if (m_shown[i].Value >= 0)
            line += " value=" + std::to_string(m_shown[i].Value);
        if (!m_shown[i].Text.empty())
            line += " shows=\"" + Platform::WideToUtf8(m_shown[i].Text) + "\"";
        writer.Line(line);
    }
}
