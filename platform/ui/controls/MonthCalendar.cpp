// The month calendar.
#include "platform/ui/controls/MonthCalendar.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/DateTimeFormat.h"

#include <algorithm>
#include <cstdio>

namespace Ui {

namespace {

// Six rows: a month starting on a Saturday can reach 6 + 31 = 37 cells, and 42 covers it.
constexpr int kWeeks = 6;

// Day 0 gives just year and month, which the dump uses for the shown month.
std::string DateText(int year, int month, int day)
{
    char text[32];
    if (day > 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

Platform::LocalTime DateOnly(int year, int month, int day)
{
    Platform::LocalTime date;
    date.Year = year;
    date.Month = month;
    date.Day = day;
    // The weekday is computed here because FirstShownDay steps back by it.
    date.DayOfWeek = DayOfWeek(year, month, day);
    return date;
}

} // namespace

MonthCalendar::~MonthCalendar()
{
    Destroy();
}

bool MonthCalendar::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style)
{
    return CreateControl(kClassName, parent, id, bounds, style, {});
}

bool MonthCalendar::CreateDropDown(WindowHandle owner, const Gfx::Rect& screenBounds,
                                   const std::optional<Gfx::FontDescription>& font)
{
    // The owner is set before creation, so notifications from the new window reach it.
    SetOwner(owner);
    WindowCreation creation;
    creation.ClassName = kClassName;
    creation.Style = WS_POPUP | WS_VISIBLE | WS_BORDER;
    creation.Bounds = screenBounds;
    creation.Topmost = true;
    if (!Window::Create(creation))
        return false;
    // The font is applied after creation, and only when given; otherwise the window keeps the font
    // it was created with.
    if (font)
        (void)SetWindowFont(GetHandle(), font, Repaint::Yes);
    return true;
}

Gfx::Size MonthCalendar::GetPreferredSize(const Gfx::Font& font)
{
    // A cell is two digits wide plus 8 pixels of padding.
    const int32_t cellWidth = font.GetTextExtent(L"00").Width + 8;
    const int32_t cellHeight = font.GetMetrics().Height + 2;
    const int32_t titleHeight = font.GetMetrics().Height + 6;
    // The height is the title, the initials row and six weeks (7 cell heights), plus the 2-pixel
    // gap under the separator and 2 pixels of border.
    return {7 * cellWidth + 2, titleHeight + (kWeeks + 1) * cellHeight + 2 + 2};
}

MonthCalendar::Layout MonthCalendar::GetLayout() const
{
    Layout layout;
    const auto font = GetFont();
    // With no font, 13 pixels stands in for the text height.
    const int32_t height = font ? font->GetMetrics().Height : 13;
    const Gfx::Rect client = GetClientRect(GetHandle());
    layout.CellWidth = std::max(1, client.Width() / 7);
    layout.CellHeight = height + 2;
    layout.TitleHeight = height + 6;
    // The width left over after seven whole cells is split on both sides. Example: a client 100
    // wide gives cells of 14 and a left edge of 1.
    layout.Left = (client.Width() - 7 * layout.CellWidth) / 2;
    return layout;
}

Platform::LocalTime MonthCalendar::FirstShownDay() const
{
    // The grid starts on the Sunday on or before the 1st.
    const Platform::LocalTime first = DateOnly(m_shownYear, m_shownMonth, 1);
    // DayOfWeek counts from Sunday as 0. Example: a 1st on a Wednesday (3) starts the grid three
    // days earlier, in the month before.
    return AddDays(first, -first.DayOfWeek);
}

Gfx::Rect MonthCalendar::GetDayRect(int row, int column) const
{
    const Layout layout = GetLayout();
    // Days start below the title, the initials row and a 2-pixel gap that holds the separator
    // line.
    const int32_t top = layout.TitleHeight + layout.CellHeight + 2 + row * layout.CellHeight;
    const int32_t left = layout.Left + column * layout.CellWidth;
    return {left, top, left + layout.CellWidth, top + layout.CellHeight};
}

bool MonthCalendar::DateAt(Gfx::Point point, Platform::LocalTime& date) const
{
    for (int row = 0; row < kWeeks; ++row) {
        for (int column = 0; column < 7; ++column) {
            if (GetDayRect(row, column).Contains(point)) {
                // Cells are counted row by row from FirstShownDay, the same order OnPaint uses, so
                // the date under a point matches the number drawn there.
                date = AddDays(FirstShownDay(), row * 7 + column);
                return true;
            }
        }
    }
    return false;
}

bool MonthCalendar::SetSelection(const Platform::LocalTime& time)
{
    // The day is raised to 1 only so the weekday can be computed. Days below 1 are still rejected
    // on the next line, leaving the selection as it was.
    const Platform::LocalTime date = DateOnly(time.Year, time.Month, std::max(1, time.Day));
    if (!IsValidDateTime(date) || time.Day < 1)
        return false;
    // Unlike Select, a selection set from outside tells the owner nothing.
    m_selected = date;
    ShowMonth(date.Year, date.Month);
    Redraw();
    return true;
}

void MonthCalendar::ShowMonth(int year, int month)
{
    m_shownYear = year;
    m_shownMonth = month;
    Redraw();
}

void MonthCalendar::Select(const Platform::LocalTime& date)
{
    // Only the date fields are kept. The shown month always follows the new selection, so a key
    // that crosses a month boundary turns the page.
    m_selected = DateOnly(date.Year, date.Month, date.Day);
    ShowMonth(date.Year, date.Month);
    (void)NotifyOwner(MCN_SELCHANGE);
}

void MonthCalendar::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    switch (virtualKey) {
    case VK_LEFT:
        Select(AddDays(m_selected, -1));
        break;
    case VK_RIGHT:
        Select(AddDays(m_selected, 1));
        break;
    case VK_UP:
        Select(AddDays(m_selected, -7));
        break;
    case VK_DOWN:
        Select(AddDays(m_selected, 7));
        break;
    case VK_PRIOR:
        Select(AddMonths(m_selected, -1));
        break;
    case VK_NEXT:
        Select(AddMonths(m_selected, 1));
        break;
    case VK_HOME:
        Select(DateOnly(m_selected.Year, m_selected.Month, 1));
        break;
    case VK_END:
        Select(DateOnly(m_selected.Year, m_selected.Month, DaysInMonth(m_selected.Year, m_selected.Month)));
        break;
    case VK_RETURN:
        (void)NotifyOwner(MCN_SELECT);
        break;
    case VK_ESCAPE:
        (void)NotifyOwner(MCN_CANCEL);
        break;
    default:
        break;
    }
}

void MonthCalendar::OnStylusDown(Gfx::Point point)
{
    if (!IsEnabled())
        return;
    if (!HasFocus())
        (void)SetFocus(GetHandle());
    const Layout layout = GetLayout();
    const Gfx::Rect client = GetClientRect(GetHandle());
    if (point.Y < layout.TitleHeight) {
        // The arrows sit in the title's outer cells.
        const Platform::LocalTime shown = DateOnly(m_shownYear, m_shownMonth, 1);
        // The left arrow takes the first cell's width from the grid's left edge. The right arrow
        // mirrors it from the right edge, and the title between them does nothing.
        if (point.X < layout.Left + layout.CellWidth) {
            const Platform::LocalTime before = AddMonths(shown, -1);
            ShowMonth(before.Year, before.Month);
        } else if (point.X >= client.Right - layout.Left - layout.CellWidth) {
            const Platform::LocalTime after = AddMonths(shown, 1);
            ShowMonth(after.Year, after.Month);
        }
        return;
    }
    Platform::LocalTime date;
    if (!DateAt(point, date))
        return;
    // A tapped day from a neighbouring month is selected, but the shown month is not changed.
    m_selected = date;
    Redraw();
    // MCN_SELECT is sent only when the MCN_SELCHANGE notification returns true.
    if (NotifyOwner(MCN_SELCHANGE))
        (void)NotifyOwner(MCN_SELECT);
}

void MonthCalendar::OnKillFocus(WindowHandle)
{
    (void)NotifyOwner(MCN_CANCEL);
}

void MonthCalendar::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const ControlColors colors = QueryColors(WM_CTLCOLORSTATIC, {SystemColor::WindowText, SystemColor::Window});
    const Gfx::Rect client = GetClientRect(GetHandle());
    painter.FillRect(client, colors.Background);
    painter.SetFont(GetFont());
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    const Layout layout = GetLayout();

    // Title: the month between its arrows.
    const Gfx::Rect title{client.Left, client.Top, client.Right, layout.TitleHeight};
    painter.FillRect(title, SystemColor::Highlight);
    painter.SetTextColor(SystemColor::HighlightText);
    Gfx::Rect titleText = title;
    const std::wstring month = std::wstring(MonthName(m_shownMonth, false)) + L" " + std::to_wstring(m_shownYear);
    (void)painter.DrawText(month, titleText, Gfx::TextFormat::Center | Gfx::TextFormat::VCenter |
                                                 Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
    DrawArrow(painter, {layout.Left, title.Top, layout.Left + layout.CellWidth, title.Bottom}, ArrowDirection::Left,
              SystemColor::HighlightText);
    DrawArrow(painter,
              {client.Right - layout.Left - layout.CellWidth, title.Top, client.Right - layout.Left, title.Bottom},
              ArrowDirection::Right, SystemColor::HighlightText);

    // Day initials and a line under them.
    painter.SetTextColor(colors.Text);
    const int32_t headerTop = layout.TitleHeight;
    for (int column = 0; column < 7; ++column) {
        Gfx::Rect cell{layout.Left + column * layout.CellWidth, headerTop, layout.Left + (column + 1) * layout.CellWidth,
                       headerTop + layout.CellHeight};
        (void)painter.DrawText(DayName(column, true).substr(0, 1), cell,
                               Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine);
    }
    painter.FillRect({layout.Left, headerTop + layout.CellHeight, layout.Left + 7 * layout.CellWidth,
                      headerTop + layout.CellHeight + 1},
                     SystemColor::ButtonShadow);

    // The weeks.
    Platform::LocalTime day = FirstShownDay();
    for (int row = 0; row < kWeeks; ++row) {
        for (int column = 0; column < 7; ++column) {
            Gfx::Rect cell = GetDayRect(row, column);
            // Only year, month and day are compared; the time fields of m_selected play no part.
            const bool selected =
                day.Year == m_selected.Year && day.Month == m_selected.Month && day.Day == m_selected.Day;
            Gfx::Color text = day.Month == m_shownMonth ? colors.Text : SystemColor::GrayText;
            if (selected) {
                painter.FillRect(cell, SystemColor::Highlight);
                text = SystemColor::HighlightText;
            }
            painter.SetTextColor(text);
            (void)painter.DrawText(std::to_wstring(day.Day), cell,
                                   Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine);
            // The date advances in the same row-by-row order that DateAt uses.
            day = AddDays(day, 1);
        }
    }
}

intptr_t MonthCalendar::OnOtherMessage(const Message& message)
{
    switch (message.Number) {
    case MCM_GETCURSEL:
        // The selection is copied only when a pointer is given, but the result is 1 either way.
        if (message.LParam)
            *reinterpret_cast<Platform::LocalTime*>(message.LParam) = m_selected;
        return 1;
    case MCM_SETCURSEL:
        // Gives 1 only for a valid date behind a non-null pointer; the selection set this way
        // sends no notification.
        return message.LParam && SetSelection(*reinterpret_cast<const Platform::LocalTime*>(message.LParam)) ? 1 : 0;
    default:
        return Control::OnOtherMessage(message);
    }
}

void MonthCalendar::DescribeTo(DumpWriter& writer) const
{
    writer.Field("month", DateText(m_shownYear, m_shownMonth, 0));
    writer.Field("selected", DateText(m_selected.Year, m_selected.Month, m_selected.Day));
}

} // namespace Ui
