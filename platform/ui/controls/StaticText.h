// StaticText: a text that the user reads and, with SS_NOTIFY, taps.
//
// Class name "Static". The text is drawn in the control's font, aligned by
// SS_LEFT, SS_CENTER or SS_RIGHT and broken between words to the width
// (SS_CENTERIMAGE: one line, centred vertically); "&" marks the next
// character as a mnemonic unless SS_NOPREFIX is set. Colours come from
// WM_CTLCOLORSTATIC (defaults: window text on the button face; grey text
// when disabled). With SS_NOTIFY a tap reports STN_CLICKED to the owner.
//
// Owner thread only (see Control).
#pragma once

#include "platform/ui/controls/Control.h"

namespace Ui {

class StaticText : public Control {
public:
    static constexpr wchar_t kClassName[] = L"Static";

    ~StaticText() override;

    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style, const std::wstring& text);

protected:
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void DescribeTo(DumpWriter& writer) const override;
};

} // namespace Ui
