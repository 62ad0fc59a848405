// MonthCalendar: one month as a grid of days to pick a date from.
//
// Class name "MonthCalendar". A title with the month and year between two
// arrows (a tap on an arrow shows the month before or after), a row of day
// initials from Sunday, and six weeks of days; days of the months around it
// are grey, the selected day is highlighted. Keys move the selection: Left
// and Right a day, Up and Down a week, Page Up and Page Down a month, Home
// and End to the month's ends; the shown month follows. Enter or a tap on a
// day chooses the date (MCN_SELECT to the owner), Escape or losing the focus
// gives it up (MCN_CANCEL); every move of the selection is MCN_SELCHANGE.
//
// The date-time picker drops one down as a topmost top-level window with its
// own font (CreateDropDown); it is a child control otherwise.
//
// Owner thread only for the member functions; MCM_* from any thread.
#pragma once

#include "platform/Clock.h"
#include "platform/ui/controls/Control.h"

#include <optional>

namespace Ui {

class MonthCalendar : public Control {
public:
    static constexpr wchar_t kClassName[] = L"MonthCalendar";

    ~MonthCalendar() override;

    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style);
    // A topmost top-level window at a screen rectangle that tells owner.
    bool CreateDropDown(WindowHandle owner, const Gfx::Rect& screenBounds,
                        const std::optional<Gfx::FontDescription>& font);

    // The size that shows the whole month in a font (borders included).
    [[nodiscard]] static Gfx::Size GetPreferredSize(const Gfx::Font& font);

    [[nodiscard]] const Platform::LocalTime& GetSelection() const { return m_selected; }
    // The date part of time; false (and nothing changes) when it is not a valid date.
    bool SetSelection(const Platform::LocalTime& time);
    // The month shown: its year and month.
    [[nodiscard]] int GetShownYear() const { return m_shownYear; }
    [[nodiscard]] int GetShownMonth() const { return m_shownMonth; }

    // Where a day of the shown grid is (row 0..5, column 0..6), client coordinates.
    [[nodiscard]] Gfx::Rect GetDayRect(int row, int column) const;
    // The date in the grid at a client point; false outside the days.
    bool DateAt(Gfx::Point point, Platform::LocalTime& date) const;

protected:
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnKillFocus(WindowHandle next) override;
    intptr_t OnOtherMessage(const Message& message) override;
    void DescribeTo(DumpWriter& writer) const override;

private:
    struct Layout {
        int32_t CellWidth = 0;
        int32_t CellHeight = 0;
        int32_t TitleHeight = 0;
        int32_t Left = 0; // the grid's left edge
    };
    [[nodiscard]] Layout GetLayout() const;
    [[nodiscard]] Platform::LocalTime FirstShownDay() const;
    void Select(const Platform::LocalTime& date);
    void ShowMonth(int year, int month);

    Platform::LocalTime m_selected{2000, 1, 1, 0, 0, 0, 0, 6};
    int m_shownYear = 2000;
    int m_shownMonth = 1;
};

} // namespace Ui
