// ButtonBase: the pressing and clicking that push buttons and check boxes share.
//
// A button is pressed by the stylus (down on it: it takes the focus and the
// capture; sliding off releases the look, sliding back presses it again) or
// by Space (down presses, up clicks). A stylus lifted over the pressed
// button, Space released, BM_CLICK, and (push buttons) Enter click it: the
// subclass does its part (a check box toggles), then the owner gets
// BN_CLICKED. Nothing happens while the button is disabled.
//
// States: idle -> pressed (stylus down or Space down) -> idle, with a click
// when the stylus is lifted over the button or Space is released; losing the
// capture or the focus while pressed returns to idle without a click.
//
// Messages: BM_GETSTATE (BST_PUSHED, BST_FOCUS and the check), BM_SETSTATE
// (WParam nonzero: show pressed), BM_CLICK, BM_GETCHECK, BM_SETCHECK.
//
// Owner thread only (see Control).
#pragma once

#include "platform/ui/controls/Control.h"

namespace Ui {

class ButtonBase : public Control {
public:
    static constexpr wchar_t kClassName[] = L"Button";

    [[nodiscard]] bool IsPressed() const { return m_pressed; }
    // Clicks the button as the user would (does nothing while disabled).
    void Click();

    [[nodiscard]] uint32_t GetCheck() const { return m_check; }
    // BST_UNCHECKED or BST_CHECKED; repaints when it changes.
    void SetCheck(uint32_t check);

protected:
    ButtonBase() = default;

    // The subclass's part of a click, before the owner hears of it.
    virtual void OnClicked() {}
    // Whether Enter clicks the button.
    [[nodiscard]] virtual bool ClicksOnEnter() const { return false; }

    void OnStylusDown(Gfx::Point point) override;
    void OnStylusMove(Gfx::Point point, bool down) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override { OnStylusDown(point); }
    void OnCaptureChanged(WindowHandle next) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnKeyUp(uint32_t virtualKey, intptr_t keyParam) override;
    void OnSetFocus(WindowHandle previous) override;
    void OnKillFocus(WindowHandle next) override;
    intptr_t OnOtherMessage(const Message& message) override;
    void DescribeTo(DumpWriter& writer) const override;

private:
    void SetPressed(bool pressed);

    bool m_pressed = false;  // drawn pressed
    bool m_tracking = false; // the stylus went down on the button and holds the capture
    bool m_spaceDown = false;
    uint32_t m_check = BST_UNCHECKED;
};

} // namespace Ui
