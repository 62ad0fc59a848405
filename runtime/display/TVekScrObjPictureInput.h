// The picture input of the PI instruction: a screen object of kind 14 over
// its picture input (CVekPictureInput), which takes a photograph with the
// terminal's imager into the object's file. Blocking when the instruction
// asked for it: then Enter typed in the control, or a picture taken when
// the end-on-picture flag is set, ends its input (the read cancelled, the
// border white, the control disabled) and the script goes on. A
// non-blocking picture input stays on its form until the form is cleared.
//
// User-interface thread, owned by its screen.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekPictureInput.h"

class TVekScrObjPictureInput : public TVekScrBlockObject {
public:
    static constexpr int32_t kKindPictureInput = 14;

    TVekScrObjPictureInput(TVekScreen& owner, bool blocking, int32_t x, int32_t y, bool endOnPicture);
    ~TVekScrObjPictureInput() override;

    [[nodiscard]] CVekPictureInput& GetControl() { return m_control; }

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    void Show(bool shown) override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    bool m_endOnPicture;
    bool m_focusOnShow = true; // the focus it was given while hidden
    CVekPictureInput m_control; // last, so its windows go first
};
