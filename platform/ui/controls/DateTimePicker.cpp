// The date-time picker.
//
// Divisions: creation, value and format; fields and editing; the drop-down
// calendar; the stylus and keys; painting; messages and the dump.
#include "platform/ui/controls/DateTimePicker.h"

#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/FontLibrary.h"

#include <algorithm>
#include <cstdio>

namespace Ui {

namespace {

// Style bit that SetFormat tests first; when it is set, the time format "h:mm:ss tt" is used ahead
// of DTS_LONGDATEFORMAT.
constexpr uint32_t kTimeBit = 0x0008;
// Function-key codes run in order from VK_F1, so F4 is three past it.
constexpr uint32_t VK_F4 = VK_F1 + 3;

// Compares only the six date and time fields, so Change neither republishes nor notifies for a
// value that differs only in DayOfWeek or Milliseconds.
bool SameValue(const Platform::LocalTime& a, const Platform::LocalTime& b)
{
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
           a.Second == b.Second;
}

// The largest value a field takes for the value it is in; its smallest.
int FieldMax(DateField field, const Platform::LocalTime& value)
{
    switch (field) {
    case DateField::Day:
        // The top of the day range depends on the month and year in value, e.g. 29 for February
        // 2024.
        return DaysInMonth(value.Year, value.Month);
    case DateField::Month:
    case DateField::Hour12:
        return 12;
    case DateField::Hour24:
        return 23;
    case DateField::Minute:
    case DateField::Second:
        return 59;
    case DateField::Year:
        return kMaxYear;
    default:
        // Fields with no numeric range (Literal, DayName, AmPm) give 0.
        return 0;
    }
}

// Fields that count (day, month, 12-hour) start at 1, the clock fields at 0, and the year at 1601.
int FieldMin(DateField field)
{
    switch (field) {
    case DateField::Day:
    case DateField::Month:
    case DateField::Hour12:
        return 1;
    case DateField::Year:
        return kMinYear;
    default:
        return 0;
    }
}

// The value with one field set (the day cut to its month).
Platform::LocalTime WithField(Platform::LocalTime value, DateField field, int number)
{
    switch (field) {
    case DateField::Day:
        value.Day = number;
        break;
    case DateField::Month:
        value.Month = number;
        break;
    case DateField::Year:
        value.Year = number;
        break;
    case DateField::Hour12:
        // Keeps the current half of the day, with 12 mapping to 0 within it: setting 12 on 15:00
        // gives 12:00, and on 03:00 gives 00:00.
        value.Hour = (value.Hour >= 12 ? 12 : 0) + number % 12;
        break;
    case DateField::Hour24:
        value.Hour = number;
        break;
    case DateField::Minute:
        value.Minute = number;
        break;
    case DateField::Second:
        value.Second = number;
        break;
    default:
        break;
    }
    // Needed after a month or year change; e.g. 31 January moved to February 2023 becomes 28
    // February, and the day of the week is then recomputed.
    value.Day = std::min(value.Day, DaysInMonth(value.Year, value.Month));
    value.DayOfWeek = DayOfWeek(value.Year, value.Month, value.Day);
    return value;
}

int FieldValue(const Platform::LocalTime& value, DateField field)
{
    switch (field) {
    case DateField::Day:
        return value.Day;
    case DateField::Month:
        return value.Month;
    case DateField::Year:
        return value.Year;
    case DateField::Hour12:
        // Matches the 12-hour display, where hours 0 and 12 both read as 12.
        return value.Hour % 12 == 0 ? 12 : value.Hour % 12;
    case DateField::Hour24:
        return value.Hour;
    case DateField::Minute:
        return value.Minute;
    case DateField::Second:
        return value.Second;
    default:
        return 0;
    }
}

// Names used for the dump's "field" entry; both hour fields report "hour".
const char* FieldName(DateField field)
{
    switch (field) {
    case DateField::Day:
        return "day";
    case DateField::Month:
        return "month";
    case DateField::Year:
        return "year";
    case DateField::Hour12:
    case DateField::Hour24:
        return "hour";
    case DateField::Minute:
        return "minute";
    case DateField::Second:
        return "second";
    case DateField::AmPm:
        return "ampm";
    default:
        return "none";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Creation, value and format

DateTimePicker::~DateTimePicker()
{
    // The drop-down calendar is destroyed first, while the picker window it was created under
    // still exists.
    m_calendar.reset();
    Destroy();
}

bool DateTimePicker::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style)
{
    return CreateControl(kClassName, parent, id, bounds, style, {});
}

int DateTimePicker::OnCreate()
{
    // The stored value carries no milliseconds; SetValue zeroes them too.
    m_value = Platform::GetLocalTime();
    m_value.Milliseconds = 0;
    // Falls back to midnight on 1 January 2000 when the clock's reading fails IsValidDateTime.
    if (!IsValidDateTime(m_value))
        m_value = {2000, 1, 1, 0, 0, 0, 0, DayOfWeek(2000, 1, 1)};
    // An empty format builds the tokens from the style's default format and publishes the text.
    SetFormat({});
    return 0;
}

// Unlike Change, this sends no DTN_DATETIMECHANGE, and it drops any half-typed digits.
bool DateTimePicker::SetValue(const Platform::LocalTime& value)
{
    if (!IsValidDateTime(value))
        return false;
    m_value = value;
    m_value.Milliseconds = 0;
    // The caller's DayOfWeek is replaced by the computed one.
    m_value.DayOfWeek = DayOfWeek(value.Year, value.Month, value.Day);
    m_typedCount = 0;
    PublishText();
    Redraw();
    return true;
}

void DateTimePicker::SetFormat(std::wstring_view format)
{
    if (format.empty()) {
        const uint32_t style = GetWindowStyle(GetHandle());
        // The time style wins over the date styles; without either date style bit the short date
        // "M/d/yyyy" is used.
        format = (style & kTimeBit) ? L"h:mm:ss tt" : (style & DTS_LONGDATEFORMAT) ? L"dddd, MMMM dd, yyyy" : L"M/d/yyyy";
    }
    m_format.assign(format);
    m_tokens = ParseDateTimeFormat(m_format);
    // Selects the first editable token; if there is none, m_field stays 0, IsEditable(0) is false,
    // and keys and digits then do nothing.
    m_field = 0;
    m_typedCount = 0;
    for (size_t token = 0; token < m_tokens.size(); ++token) {
        if (IsEditable(token)) {
            m_field = token;
            break;
        }
    }
    PublishText();
    Redraw();
}

void DateTimePicker::PublishText()
{
    // Tells OnSetText that this text change comes from the picker itself, so it does not publish a
    // second time.
    m_publishing = true;
    (void)SetWindowText(GetHandle(), FormatDateTime(m_tokens, m_value));
    m_publishing = false;
}

void DateTimePicker::OnSetText(const std::wstring&)
{
    if (!m_publishing)
        PublishText(); // the text is always the value in the format
}

bool DateTimePicker::Change(const Platform::LocalTime& value)
{
    // Returns true without republishing or notifying when none of the six fields changed.
    if (SameValue(value, m_value))
        return true;
    m_value = value;
    m_value.DayOfWeek = DayOfWeek(value.Year, value.Month, value.Day);
    PublishText();
    Redraw();
    // Comes last because the owner's handler may destroy the picker; callers return at once on
    // false and touch no members.
    return NotifyOwner(DTN_DATETIMECHANGE);
}

// ---------------------------------------------------------------------------
// Fields and editing

bool DateTimePicker::HasUpDown() const
{
    // With DTS_UPDOWN the button steps the selected field instead of dropping the calendar.
    return (GetWindowStyle(GetHandle()) & DTS_UPDOWN) != 0;
}

bool DateTimePicker::IsEditable(size_t token) const
{
    if (token >= m_tokens.size())
        return false;
    const DateField field = m_tokens[token].Field;
    // The day name follows from the date, so it is shown but can never be selected or typed into.
    return field != DateField::Literal && field != DateField::DayName;
}

void DateTimePicker::SelectField(size_t token)
{
    if (!IsEditable(token))
        return;
    m_field = token;
    m_typedCount = 0;
    Redraw();
}

void DateTimePicker::MoveField(int direction)
{
    const auto count = static_cast<int64_t>(m_tokens.size());
    for (int64_t step = 1; step <= count; ++step) {
        // Walks the tokens modulo their count, wrapping at both ends; e.g. with five tokens and
        // m_field 0, direction -1 tries 4 first. The last step lands on m_field itself, and with
        // no tokens the loop never runs.
        const auto token = static_cast<size_t>(((static_cast<int64_t>(m_field) + direction * step) % count + count) % count);
        if (IsEditable(token)) {
            SelectField(token);
            return;
        }
    }
}

void DateTimePicker::Step(int direction)
{
    if (!IsEditable(m_field))
        return;
    m_typedCount = 0;
    const DateField field = m_tokens[m_field].Field;
    Platform::LocalTime value = m_value;
    // AM/PM flips the hour by twelve, e.g. 09:15 becomes 21:15.
    if (field == DateField::AmPm) {
        value.Hour = (value.Hour + 12) % 24;
    } else if (field == DateField::Year) {
        // The year clamps at 1601 and 9999 rather than wrapping.
        value = WithField(value, field, std::clamp(value.Year + direction, kMinYear, kMaxYear));
    } else {
        // Round the field's range, the other fields staying.
        const int low = FieldMin(field);
        const int span = FieldMax(field, value) - low + 1;
        // Wraps within low to low+span-1, and the double modulo keeps the result non-negative when
        // stepping down: minute 0 down gives ((0-1)%60+60)%60 = 59, and a 12-hour 12 up gives 1.
        const int number = ((FieldValue(value, field) - low + direction) % span + span) % span + low;
        value = WithField(value, field, number);
    }
    (void)Change(value);
}

void DateTimePicker::TypeDigit(int digit)
{
    if (!IsEditable(m_field))
        return;
    const FormatToken& token = m_tokens[m_field];
    if (token.Field == DateField::AmPm)
        return;
    // A count of zero starts a new number; otherwise the digit is appended, so 1 then 2 gives 12.
    m_typed = (m_typedCount == 0 ? 0 : m_typed) * 10 + digit;
    ++m_typedCount;
    const bool wholeYear = token.Field == DateField::Year && token.Letters >= 3;
    const int digits = wholeYear ? 4 : 2;
    const int high = FieldMax(token.Field, m_value);
    // Complete after the full width, or for a non-year field when another digit would pass the
    // maximum: a month digit 3 completes at once (30 > 12), while 1 waits for a second digit. A
    // year waits for all its digits.
    const bool complete =
        m_typedCount >= digits || (token.Field != DateField::Year && m_typed * 10 > high);
    Platform::LocalTime value = m_value;
    if (token.Field == DateField::Year) {
        if (!complete)
            return;
        // A two-digit year keeps the century of the current value, so typing 99 in 2024 gives
        // 2099.
        const int year = wholeYear ? m_typed : m_value.Year / 100 * 100 + m_typed;
        value = WithField(value, token.Field, std::clamp(year, kMinYear, kMaxYear));
    } else if (complete) {
        // Clamped into range, so 1 then 9 in a month gives 12, and 0 then 0 gives 1.
        value = WithField(value, token.Field, std::clamp(m_typed, FieldMin(token.Field), high));
    } else if (m_typed >= FieldMin(token.Field)) {
        // A partial number below the minimum, such as a leading 0 in a month, leaves the value as
        // it is until the next digit.
        value = WithField(value, token.Field, m_typed); // shown while more may come
    }
    if (complete)
        m_typedCount = 0;
    // The owner's notification may destroy the picker, so nothing after this line may run on
    // false.
    if (!Change(value))
        return;
    if (complete) {
        // On to the next field, but not round to the first.
        for (size_t next = m_field + 1; next < m_tokens.size(); ++next) {
            if (IsEditable(next)) {
                SelectField(next);
                break;
            }
        }
    }
    Redraw();
}

// ---------------------------------------------------------------------------
// The drop-down calendar

void DateTimePicker::DropDown()
{
    // Never opens a second calendar, and never opens with up-down buttons or while disabled.
    if (m_calendar || HasUpDown() || !IsEnabled())
        return;
    std::shared_ptr<const Gfx::Font> font = GetFont();
    // A calendar font set through DTM_SETMCFONT is used for sizing when it can be created;
    // otherwise the picker's own font is used.
    if (m_calendarFont) {
        auto made = Gfx::FontLibrary::CreateFont(*m_calendarFont);
        if (made.Ok())
            font = made.Value();
    }
    if (!font)
        return;
    const Gfx::Size size = MonthCalendar::GetPreferredSize(*font);
    const Gfx::Rect picker = GetWindowRect(GetHandle());
    const Gfx::Size screen = Display::GetScreenSize();
    int32_t x = (GetWindowStyle(GetHandle()) & DTS_RIGHTALIGN) ? picker.Right - size.Width : picker.Left;
    int32_t y = picker.Bottom;
    // Opens below the picker unless it would run past the bottom of the screen and fits above.
    if (y + size.Height > screen.Height && picker.Top - size.Height >= 0)
        y = picker.Top - size.Height; // more room above
    // Keeps the calendar on screen horizontally, pinned at 0 when it is wider than the screen.
    x = std::clamp(x, 0, std::max(0, screen.Width - size.Width));
    auto calendar = std::make_unique<MonthCalendar>();
    // On failure nothing is stored and no DTN_DROPDOWN is sent.
    if (!calendar->CreateDropDown(GetHandle(), Gfx::Rect::FromSize(x, y, size.Width, size.Height), m_calendarFont))
        return;
    (void)calendar->SetSelection(m_value);
    m_typedCount = 0;
    // Stored before SetFocus, so IsDroppedDown is already true when the calendar takes the focus.
    m_calendar = std::move(calendar);
    (void)SetFocus(m_calendar->GetHandle());
    Redraw();
    (void)NotifyOwner(DTN_DROPDOWN);
}

void DateTimePicker::CloseUp()
{
    if (!m_calendar)
        return;
    // Out of the member first: closing makes the calendar lose the focus,
    // and its MCN_CANCEL then finds nothing to close.
    std::unique_ptr<MonthCalendar> calendar = std::move(m_calendar);
    // Focus returns to the picker only when the calendar held it, so focus that moved elsewhere is
    // left where it is.
    if (calendar->HasFocus())
        (void)SetFocus(GetHandle());
    calendar.reset();
    Redraw();
    (void)NotifyOwner(DTN_CLOSEUP);
}

intptr_t DateTimePicker::OnCommand(uintptr_t wParam, intptr_t lParam)
{
    // Only commands from the open calendar are handled; all others return 0.
    if (!m_calendar || lParam != static_cast<intptr_t>(m_calendar->GetHandle()))
        return 0;
    switch (CommandParamCode(wParam)) {
    case MCN_SELECT: {
        // Only the date comes from the calendar; hour, minute and second keep their values.
        const Platform::LocalTime chosen = m_calendar->GetSelection();
        Platform::LocalTime value = m_value;
        value.Year = chosen.Year;
        value.Month = chosen.Month;
        value.Day = chosen.Day;
        // On false the picker may be gone, so CloseUp is skipped.
        if (!Change(value))
            return 0;
        CloseUp();
        break;
    }
    case MCN_CANCEL:
        CloseUp();
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The stylus and keys

void DateTimePicker::OnStylusDown(Gfx::Point point)
{
    if (!IsEnabled())
        return;
    // Read before SetFocus closes an open calendar, so a tap on the button while the calendar is
    // open only closes it and does not reopen it.
    const bool wasDropped = IsDroppedDown();
    if (!HasFocus())
        (void)SetFocus(GetHandle()); // closes an open calendar
    const Gfx::Rect button = GetButtonRect();
    if (button.Contains(point)) {
        if (HasUpDown())
            Step(point.Y < button.Top + button.Height() / 2 ? 1 : -1);
        else if (!wasDropped)
            DropDown();
        return;
    }
    for (size_t token = 0; token < m_tokens.size(); ++token) {
        // Hit test by column only: the point is moved to the field's top row and each field is
        // widened by one pixel on each side, so a tap above or below the text still picks the
        // field.
        if (IsEditable(token) && GetFieldRect(token).Inflate(1, 0).Contains({point.X, GetFieldRect(token).Top})) {
            SelectField(token);
            return;
        }
    }
}

void DateTimePicker::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    if (!IsEnabled())
        return;
    switch (virtualKey) {
    case VK_LEFT:
        MoveField(-1);
        break;
    case VK_RIGHT:
        MoveField(1);
        break;
    case VK_UP:
        Step(1);
        break;
    case VK_DOWN:
        Step(-1);
        break;
    case VK_F4:
        DropDown();
        break;
    default:
        break;
    }
}

void DateTimePicker::OnChar(wchar_t character, intptr_t)
{
    if (!IsEnabled())
        return;
    if (character >= L'0' && character <= L'9') {
        TypeDigit(character - L'0');
        return;
    }
    if (IsEditable(m_field) && m_tokens[m_field].Field == DateField::AmPm) {
        // Clearing bit 0x20 folds ASCII lowercase letters to uppercase, so 'a' and 'p' work as
        // well.
        const wchar_t upper = character & ~0x20;
        if (upper == L'A' || upper == L'P') {
            Platform::LocalTime value = m_value;
            // Sets the half of the day while keeping the hour within it: 15:00 with A becomes
            // 03:00, and 03:00 with P becomes 15:00.
            value.Hour = value.Hour % 12 + (upper == L'P' ? 12 : 0);
            (void)Change(value);
            return;
        }
    }
    if (character == L'/' || character == L':' || character == L'.' || character == L'-' || character == L' ')
        MoveField(1); // a separator typed moves on, as on a keypad
}

void DateTimePicker::OnSetFocus(WindowHandle)
{
    // Gaining focus changes only whether the selected field is highlighted.
    Redraw();
}

void DateTimePicker::OnKillFocus(WindowHandle)
{
    // A half-typed number is abandoned when focus leaves.
    m_typedCount = 0;
    Redraw();
}

// ---------------------------------------------------------------------------
// Painting

Gfx::Rect DateTimePicker::GetButtonRect() const
{
    const Gfx::Rect inner = GetClientRect(GetHandle()).Inflate(-2, -2);
    // The button takes the rightmost kButtonWidth pixels inside a 2-pixel border and never extends
    // left of the border.
    return {std::max(inner.Left, inner.Right - kButtonWidth), inner.Top, inner.Right, inner.Bottom};
}

Gfx::Rect DateTimePicker::GetTextArea() const
{
    const Gfx::Rect inner = GetClientRect(GetHandle()).Inflate(-2, -2);
    // Text runs from 2 pixels inside the border to 1 pixel before the button; the width never goes
    // negative.
    return {inner.Left + 2, inner.Top, std::max(inner.Left + 2, GetButtonRect().Left - 1), inner.Bottom};
}

Gfx::Rect DateTimePicker::GetFieldRect(size_t token) const
{
    const auto font = GetFont();
    if (!font || token >= m_tokens.size())
        return {};
    const Gfx::Rect area = GetTextArea();
    int32_t x = area.Left;
    // A field's left edge is the sum of the widths of the tokens before it, rendered for the
    // current value, so the rectangles move as the value's text changes width (e.g. "May" against
    // "September").
    for (size_t i = 0; i < token; ++i)
        x += font->GetTextExtent(FormatDateField(m_tokens[i], m_value)).Width;
    const int32_t height = font->GetMetrics().Height;
    // Centred vertically in the text area.
    const int32_t top = area.Top + (area.Height() - height) / 2;
    const int32_t width = font->GetTextExtent(FormatDateField(m_tokens[token], m_value)).Width;
    return {x, top, x + width, top + height};
}

void DateTimePicker::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const bool enabled = IsEnabled();
    ControlColors colors =
        QueryColors(WM_CTLCOLOREDIT, {SystemColor::WindowText, enabled ? SystemColor::Window : SystemColor::ButtonFace});
    if (!enabled)
        colors.Text = SystemColor::GrayText;
    const Gfx::Rect client = GetClientRect(GetHandle());
    painter.FillRect(client, colors.Background);
    (void)DrawRelief(painter, client, Relief::Sunken);
    painter.SetFont(GetFont());
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    painter.Save();
    // Clipped so that long text never draws over the button; Restore removes the clip before the
    // button is drawn.
    painter.IntersectClip(GetTextArea());
    // The selected field is highlighted only while the picker has the focus and the field is
    // editable.
    const bool showField = HasFocus() && IsEditable(m_field);
    for (size_t token = 0; token < m_tokens.size(); ++token) {
        const Gfx::Rect rect = GetFieldRect(token);
        const bool selected = showField && token == m_field;
        if (selected)
            painter.FillRect(rect, SystemColor::Highlight);
        painter.SetTextColor(selected ? SystemColor::HighlightText : colors.Text);
        painter.TextOut({rect.Left, rect.Top}, FormatDateField(m_tokens[token], m_value));
    }
    painter.Restore();

    const Gfx::Rect button = GetButtonRect();
    const Gfx::Color arrow = enabled ? SystemColor::WindowText : SystemColor::GrayText;
    if (HasUpDown()) {
        const int32_t middle = button.Top + button.Height() / 2;
        const Gfx::Rect up{button.Left, button.Top, button.Right, middle};
        const Gfx::Rect down{button.Left, middle, button.Right, button.Bottom};
        // Each half gets its own raised relief and arrow.
        for (const auto& [half, direction] : {std::pair{up, ArrowDirection::Up}, std::pair{down, ArrowDirection::Down}}) {
            painter.FillRect(half, SystemColor::ButtonFace);
            DrawArrow(painter, DrawRelief(painter, half, Relief::Raised), direction, arrow);
        }
    } else {
        painter.FillRect(button, SystemColor::ButtonFace);
        // Flat while the calendar is open, raised otherwise.
        const Gfx::Rect face = DrawRelief(painter, button, IsDroppedDown() ? Relief::Flat : Relief::Raised);
        DrawArrow(painter, face, ArrowDirection::Down, arrow);
    }
}

// ---------------------------------------------------------------------------
// Messages and the dump

intptr_t DateTimePicker::OnOtherMessage(const Message& message)
{
    switch (message.Number) {
    case DTM_GETSYSTEMTIME:
        // LParam must point to a LocalTime; a null LParam is ignored.
        if (message.LParam)
            *reinterpret_cast<Platform::LocalTime*>(message.LParam) = m_value;
        return 0;
    case DTM_SETSYSTEMTIME:
        // Returns 1 only when LParam points to a valid value and that value was set.
        return message.LParam && SetValue(*reinterpret_cast<const Platform::LocalTime*>(message.LParam)) ? 1 : 0;
    case DTM_GETMONTHCAL:
        // The open calendar's handle, or 0 when no calendar is open.
        return m_calendar ? static_cast<intptr_t>(m_calendar->GetHandle()) : 0;
    case DTM_SETMCFONT:
        // A null LParam returns to the picker's own font; an open calendar takes the new font at
        // once.
        if (message.LParam)
            m_calendarFont = *reinterpret_cast<const Gfx::FontDescription*>(message.LParam);
        else
            m_calendarFont.reset();
        if (m_calendar)
            (void)SetWindowFont(m_calendar->GetHandle(), m_calendarFont, Repaint::Yes);
        return 0;
    case DTM_GETMCFONT:
        if (m_calendarFont && message.LParam)
            *reinterpret_cast<Gfx::FontDescription*>(message.LParam) = *m_calendarFont;
        // Returns 1 when a calendar font is set, copying it out when LParam is given.
        return m_calendarFont ? 1 : 0;
    case DTM_SETFORMAT:
        // A null LParam restores the style's default format.
        SetFormat(message.LParam ? std::wstring_view(reinterpret_cast<const wchar_t*>(message.LParam))
                                 : std::wstring_view());
        return 1;
    default:
        return Control::OnOtherMessage(message);
    }
}

void DateTimePicker::DescribeTo(DumpWriter& writer) const
{
    char value[48];
    // The value written as year-month-dayThour:minute:second, zero-padded.
    std::snprintf(value, sizeof value, "%04d-%02d-%02dT%02d:%02d:%02d", m_value.Year, m_value.Month, m_value.Day,
                  m_value.Hour, m_value.Minute, m_value.Second);
    writer.Field("value", value);
    writer.TextField("format", m_format);
    // "none" when no field is editable.
    writer.Field("field", IsEditable(m_field) ? FieldName(m_tokens[m_field].Field) : "none");
    writer.Field("dropped", m_calendar ? 1 : 0);
}

} // namespace Ui
