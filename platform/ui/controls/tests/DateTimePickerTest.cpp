// The date-time picker: field editing across month ends and leap years,
// digits, times with up-down buttons, and the drop-down month calendar.
#include "ControlTestSupport.h"

#include "platform/ui/controls/DateTimePicker.h"

namespace {

using namespace ControlTest;

// The picker made by Make has id 31; the per-case pickers of the first test use 32, so their dump
// lines never mix with it.
constexpr uint32_t kId = 31;

// Only the date and time fields are set; the day of the week is left for the picker to work out,
// as AnImpossibleValueIsRefused reads back.
Platform::LocalTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    Platform::LocalTime time;
    time.Year = year;
    time.Month = month;
    time.Day = day;
    time.Hour = hour;
    time.Minute = minute;
    time.Second = second;
    return time;
}

class DateTimePickerTest : public ControlFixture {
protected:
    // Creates the fixture's picker, sets the format and the value by message with the value
    // required to be accepted (1), then focuses it and clears what setup told the owner, so each
    // test counts only its own notices.
    void Make(uint32_t style, const wchar_t* format, const Platform::LocalTime& value,
              const Gfx::Rect& bounds = {10, 10, 130, 32})
    {
        ASSERT_TRUE(m_picker.Create(m_owner.GetHandle(), kId, bounds, Ui::WS_CHILD | Ui::WS_VISIBLE | style));
        (void)Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_SETFORMAT, 0, reinterpret_cast<intptr_t>(format));
        ASSERT_EQ(Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_SETSYSTEMTIME, 0,
                                        reinterpret_cast<intptr_t>(&value))
                      .Value(),
                  1);
        Ui::SetFocus(m_picker.GetHandle());
        Settle();
        m_owner.Notices.clear();
    }
    static std::string Text() { return Field(kId, "text"); }
    // All strokes are queued first and then handled in order by one Settle.
    void Keys(const std::vector<uint32_t>& keys)
    {
        for (uint32_t key : keys)
            ASSERT_TRUE(Ui::InjectKeystroke(key));
        Settle();
    }
    Ui::DateTimePicker m_picker;
};

TEST_F(DateTimePickerTest, UpAndDownStepAFieldRoundItsRangeAcrossMonthEndsAndLeapYears)
{
    using Ui::VK_DOWN;
    using Ui::VK_LEFT;
    using Ui::VK_RIGHT;
    using Ui::VK_UP;
    struct Case {
        const char* Name;
        Platform::LocalTime Start;
        std::vector<uint32_t> Keys;
        const char* Text;
    };
    // Each case starts on the day field. In the first, Right moves to the month and Up makes
    // January February; day 31 cannot stay and, 2024 being leap, becomes 29. In 2000, divisible by
    // 400, 29 February exists, and a year back in 1999 it is cut to 28. Left from the day wraps to
    // the year.
    const Case cases[] = {
        {"31 January to February of a leap year", At(2024, 1, 31), {VK_RIGHT, VK_UP}, "\"29/02/2024\""},
        {"31 January to February of a common year", At(2023, 1, 31), {VK_RIGHT, VK_UP}, "\"28/02/2023\""},
        {"29 February a year on", At(2024, 2, 29), {VK_RIGHT, VK_RIGHT, VK_UP}, "\"28/02/2025\""},
        {"29 February of 2000 a year back", At(2000, 2, 29), {VK_LEFT, VK_DOWN}, "\"28/02/1999\""},
        {"the day round the end of January", At(2024, 1, 31), {VK_UP}, "\"01/01/2024\""},
        {"the day round the start of March", At(2024, 3, 1), {VK_DOWN}, "\"31/03/2024\""},
        {"the day round the end of a leap February", At(2024, 2, 29), {VK_UP}, "\"01/02/2024\""},
        {"the day round a common February", At(2023, 2, 1), {VK_DOWN}, "\"28/02/2023\""},
        {"the month round the year's end, the year stays", At(2024, 12, 15), {VK_RIGHT, VK_UP}, "\"15/01/2024\""},
        {"Left from the first field is the last", At(2024, 5, 5), {VK_LEFT, VK_UP}, "\"05/05/2025\""},
        {"Right from the last field is the first", At(2024, 5, 5), {VK_LEFT, VK_RIGHT, VK_UP}, "\"06/05/2024\""},
        {"the year stops at its last", At(9999, 12, 31), {VK_LEFT, VK_UP}, "\"31/12/9999\""},
    };
    // Each case gets a new picker, set through SetFormat and SetValue rather than by message and
    // destroyed when the iteration ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui::DateTimePicker picker;
        ASSERT_TRUE(picker.Create(m_owner.GetHandle(), 32, {10, 40, 130, 62}, Ui::WS_CHILD | Ui::WS_VISIBLE));
        picker.SetFormat(L"dd/MM/yyyy");
        ASSERT_TRUE(picker.SetValue(c.Start));
        Ui::SetFocus(picker.GetHandle());
        Keys(c.Keys);
        EXPECT_EQ(Field(32, "text"), c.Text);
    }
}

TEST_F(DateTimePickerTest, DigitsFillAFieldWithinItsRangeAndMoveOn)
{
    Make(0, L"dd/MM/yyyy", At(2024, 4, 10));
    EXPECT_EQ(Field(kId, "field"), "day");
    // Trace: "3" may still become 30 or 31, so the day waits; "1" makes 31, cut to April's 30, and
    // moves on; "2" completes February and cuts 30 to 29; "202" holds until "3" makes 2023, where
    // 29 becomes 28.
    Type(L"3");
    EXPECT_EQ(Text(), "\"03/04/2024\"") << "shown while a second digit may come";
    EXPECT_EQ(Field(kId, "field"), "day");
    Type(L"1");
    EXPECT_EQ(Text(), "\"30/04/2024\"") << "31 is cut to April's last day";
    EXPECT_EQ(Field(kId, "field"), "month");
    Type(L"2"); // no month is 20 or more: complete at once
    EXPECT_EQ(Text(), "\"29/02/2024\"") << "the day is cut to February's";
    EXPECT_EQ(Field(kId, "field"), "year");
    Type(L"202");
    EXPECT_EQ(Text(), "\"29/02/2024\"") << "a year takes effect with its fourth digit";
    Type(L"3");
    EXPECT_EQ(Text(), "\"28/02/2023\"") << "no 29 February in 2023";
    EXPECT_EQ(Field(kId, "field"), "year") << "the last field stays selected";
    // Right from the year wraps to the day; Left later returns to it, and its two digits "00" give
    // day 1 and move on to the month.
    Keys({Ui::VK_RIGHT});
    Type(L"3"); // no day of February begins with 3: complete at once
    EXPECT_EQ(Text(), "\"03/02/2023\"");
    EXPECT_EQ(Field(kId, "field"), "month");
    Keys({Ui::VK_LEFT});
    Type(L"00");
    EXPECT_EQ(Text(), "\"01/02/2023\"") << "day 00 is the first";
    Type(L"/");
    EXPECT_EQ(Field(kId, "field"), "year") << "a separator moves on";

    // Every change told the owner, and the window text is the value in the format.
    size_t changes = 0;
    for (const auto& notice : Commands())
        changes += notice.Code == Ui::DTN_DATETIMECHANGE;
    // Six changes: 03, 30, 29/02, 2023, 03/02 and 01/02; the unfinished "202" and the separator
    // changed nothing.
    EXPECT_EQ(changes, 6u);
    EXPECT_EQ(Ui::GetWindowText(m_picker.GetHandle()), L"01/02/2023");
    EXPECT_EQ(Field(kId, "value"), "2023-02-01T00:00:00");
}

TEST_F(DateTimePickerTest, ATimeWithUpDownButtonsStepsTheSelectedField)
{
    // The hour field is selected first, so Up turns 23 into 00 with the date untouched.
    Make(Ui::DTS_TIMEFORMAT, L"HH:mm:ss", At(2024, 6, 1, 23, 59, 58));
    EXPECT_EQ(Text(), "\"23:59:58\"");
    Keys({Ui::VK_UP});
    EXPECT_EQ(Text(), "\"00:59:58\"") << "round the clock, the date stays";
    EXPECT_EQ(Field(kId, "value"), "2024-06-01T00:59:58");
    const Gfx::Rect button = m_picker.GetButtonRect();
    Keys({Ui::VK_LEFT}); // the seconds
    // The top half of the up-down button steps the seconds up to 59; two taps on the bottom half
    // bring them down to 57.
    Tap(ScreenOf(m_picker.GetHandle(), {button.Left + 4, button.Top + 2}));
    EXPECT_EQ(Text(), "\"00:59:59\"");
    Tap(ScreenOf(m_picker.GetHandle(), {button.Left + 4, button.Bottom - 2}));
    Tap(ScreenOf(m_picker.GetHandle(), {button.Left + 4, button.Bottom - 2}));
    EXPECT_EQ(Text(), "\"00:59:57\"");
    Keys({Ui::VK_RIGHT}); // round to the hours
    Type(L"17");
    EXPECT_EQ(Text(), "\"17:59:57\"");
    EXPECT_EQ(Field(kId, "field"), "minute");
    // The key that drops the calendar for dates is ignored in a time format.
    Keys({Ui::VK_F1 + 3});
    EXPECT_EQ(Field(kId, "dropped"), "0") << "a time has no calendar";
}

TEST_F(DateTimePickerTest, TwelveHourTimesKeepAmAndPmAsAField)
{
    Make(Ui::DTS_TIMEFORMAT, L"hh:mm tt", At(2024, 6, 1, 11, 30));
    EXPECT_EQ(Text(), "\"11:30 AM\"");
    // The hour steps from 11 to 12 in the text; Left from the hours wraps to the AM/PM field,
    // where "p" makes the value 12:30, and Down sets it back to AM, which is hour 0.
    Keys({Ui::VK_UP});
    EXPECT_EQ(Text(), "\"12:30 AM\"");
    Keys({Ui::VK_LEFT});
    EXPECT_EQ(Field(kId, "field"), "ampm");
    Type(L"p");
    EXPECT_EQ(Text(), "\"12:30 PM\"");
    EXPECT_EQ(Field(kId, "value"), "2024-06-01T12:30:00");
    Keys({Ui::VK_DOWN});
    EXPECT_EQ(Field(kId, "value"), "2024-06-01T00:30:00");
}

TEST_F(DateTimePickerTest, FormatsShowTheValue)
{
    const Platform::LocalTime value = At(2026, 12, 5, 7, 4, 9);
    const struct {
        const wchar_t* Format;
        const char* Text;
    } cases[] = {
        {L"d/M/yy", "\"5/12/26\""},
        {L"ddd dd MMM yyyy", "\"Sat 05 Dec 2026\""},
        {L"dddd, MMMM d", "\"Saturday, December 5\""},
        {L"H:m:s", "\"7:4:9\""},
        {L"h 'o''clock' t", "\"7 o'clock A\""},
        {L"'day' d", "\"day 5\""},
    };
    // The value is 5 December 2026, 07:04:09. Single quotes enclose literal text, and two of them
    // inside give one apostrophe; "t" shows one letter of AM. Each text is read right after the
    // synchronous message, with no Settle.
    Make(0, L"d", value);
    for (const auto& c : cases) {
        (void)Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_SETFORMAT, 0, reinterpret_cast<intptr_t>(c.Format));
        EXPECT_EQ(Text(), c.Text);
    }
    (void)Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_SETFORMAT, 0, 0);
    EXPECT_EQ(Text(), "\"12/5/2026\"") << "the short date by default";
}

TEST_F(DateTimePickerTest, AnImpossibleValueIsRefused)
{
    Make(0, L"dd/MM/yyyy", At(2024, 1, 1));
    // 29 February in a common year, month 13, year 1600 and hour 24 are each refused with 0; the
    // value stays 1 January 2024 and the owner hears nothing.
    for (const Platform::LocalTime& wrong : {At(2023, 2, 29), At(2024, 13, 1), At(1600, 12, 31), At(2024, 1, 1, 24)}) {
        EXPECT_EQ(Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_SETSYSTEMTIME, 0,
                                        reinterpret_cast<intptr_t>(&wrong))
                      .Value(),
                  0);
    }
    Platform::LocalTime read;
    (void)Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_GETSYSTEMTIME, 0, reinterpret_cast<intptr_t>(&read));
    EXPECT_EQ(read.Year, 2024);
    EXPECT_EQ(read.DayOfWeek, 1) << "1 January 2024 was a Monday";
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DateTimePickerTest, TheDropDownCalendarPicksADateInItsOwnFont)
{
    Make(0, L"dd/MM/yyyy", At(2024, 1, 31, 8, 15));
    const Gfx::FontDescription calendarFont{-10, 700, false, false, false, L"Tahoma"};
    (void)Platform::SendMessage(m_picker.GetHandle(), Ui::DTM_SETMCFONT, 0, reinterpret_cast<intptr_t>(&calendarFont));
    const Gfx::Rect button = m_picker.GetButtonRect();
    Tap(ScreenOf(m_picker.GetHandle(), {button.Left + 4, button.Top + 4}));
    EXPECT_EQ(Field(kId, "dropped"), "1");
    const std::string calendar = DumpLineOfClass("MonthCalendar");
    ASSERT_NE(calendar, "");
    // The calendar is a separate topmost window holding the focus, drawn in the font given by
    // DTM_SETMCFONT, with 31 January selected and its rect starting at 10,32, the picker's left
    // edge and bottom.
    EXPECT_NE(calendar.find(" topmost"), std::string::npos);
    EXPECT_NE(calendar.find(" focus"), std::string::npos);
    EXPECT_NE(calendar.find("font=\"Tahoma\",-10,700"), std::string::npos);
    EXPECT_EQ(FieldOf(calendar, "selected"), "2024-01-31");
    // Below the picker, on the screen.
    EXPECT_EQ(FieldOf(calendar, "rect")->substr(0, 6), "10,32,");

    // A day on crosses into February; Enter chooses it; the time stays.
    Keys({Ui::VK_RIGHT});
    // Right from 31 January selects 1 February, so the calendar's month becomes 2024-02; Enter
    // writes that day into the picker keeping 08:15, removes the calendar and gives the focus
    // back.
    EXPECT_EQ(FieldOf(DumpLineOfClass("MonthCalendar"), "month"), "2024-02");
    Keys({Ui::VK_RETURN});
    EXPECT_EQ(Field(kId, "value"), "2024-02-01T08:15:00");
    EXPECT_EQ(Field(kId, "dropped"), "0");
    EXPECT_EQ(DumpLineOfClass("MonthCalendar"), "");
    EXPECT_NE(DumpLineOf(kId).find(" focus"), std::string::npos) << "the focus comes back";
    // A pick sends drop-down, change and close-up in this order; Escape after Down sends no
    // change.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::DTN_DROPDOWN, Ui::DTN_DATETIMECHANGE, Ui::DTN_CLOSEUP}));

    // Escape gives up; a tap on a day chooses it.
    m_owner.Notices.clear();
    Keys({Ui::VK_F1 + 3});
    Keys({Ui::VK_DOWN, Ui::VK_ESCAPE});
    EXPECT_EQ(Field(kId, "value"), "2024-02-01T08:15:00");
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::DTN_DROPDOWN, Ui::DTN_CLOSEUP}));
    Keys({Ui::VK_F1 + 3});
    // The calendar is taken while dropped, to turn a day's cell into a screen point through its
    // own handle.
    Ui::MonthCalendar* shown = m_picker.GetCalendar();
    ASSERT_NE(shown, nullptr);
    // 1 February 2024 is a Thursday: the grid's first row runs 28 January to 3 February.
    const Gfx::Rect fifth = shown->GetDayRect(1, 1); // Monday 5 February
    // A tap at 3,3 inside that cell picks 5 February and closes the calendar, the time again
    // unchanged.
    Tap(ScreenOf(shown->GetHandle(), {fifth.Left + 3, fifth.Top + 3}));
    EXPECT_EQ(Field(kId, "value"), "2024-02-05T08:15:00");
    EXPECT_EQ(Field(kId, "dropped"), "0");
}

TEST_F(DateTimePickerTest, TheCalendarClosesWhenTheFocusGoesElsewhere)
{
    Make(0, L"dd/MM/yyyy", At(2024, 1, 31));
    Keys({Ui::VK_F1 + 3});
    ASSERT_EQ(Field(kId, "dropped"), "1");
    // Moving the focus to the owner closes the calendar without choosing, so the value is still 31
    // January.
    Ui::SetFocus(m_owner.GetHandle());
    Settle();
    EXPECT_EQ(Field(kId, "dropped"), "0");
    EXPECT_EQ(DumpLineOfClass("MonthCalendar"), "");
    EXPECT_EQ(Field(kId, "value"), "2024-01-31T00:00:00");
}

} // namespace
