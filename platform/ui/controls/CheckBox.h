// CheckBox: a box with a caption that is checked or not.
//
// Class name "Button", styles BS_AUTOCHECKBOX (a click toggles the check)
// and BS_CHECKBOX (the owner sets it with BM_SETCHECK when told of the
// click); BS_LEFTTEXT puts the caption left of the box. Clicked by the
// stylus, Space or BM_CLICK (ButtonBase); the owner gets BN_CLICKED after
// the check changed. The box is 13 pixels square, centred vertically, white
// (grey while pressed or disabled) with a tick when checked; the caption
// takes the colours of WM_CTLCOLORSTATIC.
//
// Owner thread only (see Control).
#pragma once

#include "platform/ui/controls/ButtonBase.h"

namespace Ui {

class CheckBox : public ButtonBase {
public:
    static constexpr int32_t kBoxSize = 13;

    ~CheckBox() override;

    // style: WS_* bits, BS_AUTOCHECKBOX or BS_CHECKBOX, optionally BS_LEFTTEXT.
    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style, const std::wstring& caption);

    [[nodiscard]] bool IsChecked() const { return GetCheck() == BST_CHECKED; }

protected:
    void OnClicked() override;
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void DescribeTo(DumpWriter& writer) const override;
};

} // namespace Ui
