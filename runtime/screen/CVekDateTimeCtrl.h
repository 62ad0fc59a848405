// CVekDateTimeCtrl: the date or time picker of a date or time field, inside
// its frame window. Every character it takes is then told to the owner
// (0x600 with the character), Enter among them; the owner reads the window
// text, the value in the picker's format. A picker whose field asks for the
// automatic soft input panel selects the panel's input method of the
// request's kind as it takes the focus.
//
// Owned by its screen object; user-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"
#include "screen/CVekInputDevices.h"
#include "screen/CVekInputShape.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/controls/DateTimePicker.h"

#include <cstdint>

class CVekDateTimeCtrl : public Ui::DateTimePicker {
public:
    static constexpr uint32_t kNotifyCharacter = 0x600;
    static constexpr uint32_t UM_ENABLE_CONTROL = 0x605;
    // The text style the drop-down calendar is drawn in.
    static constexpr int64_t kCalendarTextStyle = 9001;

    explicit CVekDateTimeCtrl(IVekControlOwner* owner);
    ~CVekDateTimeCtrl() override;

    // A date picker (date true) or a time picker with up-down buttons.
    bool Create(bool enabled, bool date, const Gfx::Rect& rect, const CVekInputStyleRef& style,
        const CVekStyles::CTextStyle* calendarStyle, Ui::WindowHandle parent, uint32_t id);
    void SetEnabled(bool enabled);
    void Show(bool shown);
    // The terminal's devices (none: the picker selects no input method).
    void SetDevices(IVekInputDevices* devices) { m_devices = devices; }
    void SetSoftInputRequest(CVekSoftInputRequest request) { m_softInput = request; }
    [[nodiscard]] CVekInputShape& GetFrame() { return m_frame; }

protected:
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    [[nodiscard]] Ui::ControlColors QueryColors(uint32_t message, Ui::ControlColors defaults) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    IVekControlOwner* m_owner;
    CVekControlStyle m_style;
    CVekInputShape m_frame{m_style};
    IVekInputDevices* m_devices = nullptr;
    CVekSoftInputRequest m_softInput;
};
