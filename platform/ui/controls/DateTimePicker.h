// DateTimePicker: a date or a time shown in a format, edited field by field.
//
// Class name "DateTimePicker". The value (a Platform::LocalTime) is shown in
// a format (DateTimeFormat.h): the style's default (DTS_SHORTDATEFORMAT
// "M/d/yyyy", DTS_LONGDATEFORMAT "dddd, MMMM dd, yyyy", DTS_TIMEFORMAT
// "h:mm:ss tt") or one set with DTM_SETFORMAT, such as "dd/MM/yyyy" or
// "HH:mm:ss". The window text is the value in the format.
//
// One field is selected (highlighted while the picker has the focus):
//   Left, Right         the field before or after (round the ends)
//   Up, Down            the field one up or down, round its range: days
//                       within the month, months within the year (the day
//                       cut to the new month's length, so 31 January goes to
//                       29 February in a leap year), hours, minutes and
//                       seconds round the clock, AM/PM in turn
//   digits              typed into the field; once no further digit could
//                       fit (two for most fields, four for a whole year) the
//                       value is cut into its range and the next field is
//                       selected; A and P set AM and PM
//   a tap               selects the field under it.
// A picker with a date has a drop-down button: a tap on it, or F4, drops a
// month calendar (MonthCalendar) below it with its own font (DTM_SETMCFONT);
// choosing a day there sets the date and closes it. DTS_UPDOWN shows up and
// down buttons instead, which step the selected field.
//
// The owner hears DTN_DATETIMECHANGE after each change of the value and
// DTN_DROPDOWN / DTN_CLOSEUP around the calendar, all in WM_COMMAND.
//
// Owner thread only for the member functions; DTM_* from any thread.
#pragma once

#include "platform/Clock.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/DateTimeFormat.h"
#include "platform/ui/controls/MonthCalendar.h"

#include <memory>
#include <optional>
#include <vector>

namespace Ui {

class DateTimePicker : public Control {
public:
    static constexpr wchar_t kClassName[] = L"DateTimePicker";
    static constexpr int32_t kButtonWidth = 16;

    ~DateTimePicker() override;

    // The value starts as the terminal's local time.
    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style);

    [[nodiscard]] const Platform::LocalTime& GetValue() const { return m_value; }
    // False (and nothing changes) for a value out of range.
    bool SetValue(const Platform::LocalTime& value);
    // An empty format: the style's default.
    void SetFormat(std::wstring_view format);
    [[nodiscard]] const std::wstring& GetFormat() const { return m_format; }
    void SetCalendarFont(const std::optional<Gfx::FontDescription>& font) { m_calendarFont = font; }

    // The selected field's index among the format's tokens.
    [[nodiscard]] size_t GetSelectedField() const { return m_field; }
    [[nodiscard]] bool IsDroppedDown() const { return m_calendar != nullptr; }
    [[nodiscard]] MonthCalendar* GetCalendar() const { return m_calendar.get(); }
    void DropDown();
    void CloseUp();

    // Client rectangles of the parts, for drawing and tests.
    [[nodiscard]] Gfx::Rect GetButtonRect() const;
    [[nodiscard]] Gfx::Rect GetFieldRect(size_t token) const;

protected:
    int OnCreate() override;
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnSetText(const std::wstring& text) override;
    void OnSetFocus(WindowHandle previous) override;
    void OnKillFocus(WindowHandle next) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override { OnStylusDown(point); }
    intptr_t OnCommand(uintptr_t wParam, intptr_t lParam) override;
    intptr_t OnOtherMessage(const Message& message) override;
    void DescribeTo(DumpWriter& writer) const override;

private:
    [[nodiscard]] bool HasUpDown() const;
    [[nodiscard]] bool IsEditable(size_t token) const;
    [[nodiscard]] Gfx::Rect GetTextArea() const;
    void SelectField(size_t token);
    void MoveField(int direction);
    void Step(int direction);
    void TypeDigit(int digit);
    // Sets the value, republishes the text and tells the owner when it changed;
    // false when the picker went meanwhile.
    bool Change(const Platform::LocalTime& value);
    void PublishText();

    Platform::LocalTime m_value;
    std::wstring m_format;
    std::vector<FormatToken> m_tokens;
    size_t m_field = 0;           // index into m_tokens (an editable one when there is any)
    int m_typed = 0;              // digits typed into the field so far
    int m_typedCount = 0;
    std::optional<Gfx::FontDescription> m_calendarFont;
    std::unique_ptr<MonthCalendar> m_calendar;
    bool m_publishing = false;
};

} // namespace Ui
