// PushButton: a button that gives its owner a command when clicked.
//
// Class name "Button", styles BS_PUSHBUTTON and BS_DEFPUSHBUTTON (drawn
// with a heavier frame; it is the one Enter is meant for). Clicked by the
// stylus, Space, Enter or BM_CLICK (ButtonBase); the owner gets WM_COMMAND
// with BN_CLICKED. Drawn raised on the button face, sunken while pressed,
// with a dotted frame round the caption while it has the focus. Colours from
// WM_CTLCOLORBTN.
//
// Owner thread only (see Control).
#pragma once

#include "platform/ui/controls/ButtonBase.h"

namespace Ui {

class PushButton : public ButtonBase {
public:
    ~PushButton() override;

    // style: WS_* bits and BS_PUSHBUTTON or BS_DEFPUSHBUTTON.
    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style, const std::wstring& caption);

protected:
    [[nodiscard]] bool ClicksOnEnter() const override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void DescribeTo(DumpWriter& writer) const override;
};

} // namespace Ui
