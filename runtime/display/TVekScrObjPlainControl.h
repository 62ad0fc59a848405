// A plain screen object (kind 0) over one control that needs nothing of it
// but its dump line: the picture (PC, TVekScrObjCeBitmap over CVekPictureBox)
// and the shape (SH, TVekScrObjShape over CVekShape). Not blocking; a tap
// does nothing.
//
// User-interface thread, owned by its screen.
#pragma once

#include "display/TVekScrObject.h"

#include "screen/CVekPictureBox.h"
#include "screen/CVekShape.h"

#include "platform/ui/WindowCalls.h"

#include <memory>

template <typename Control>
class TVekScrObjPlainControl : public TVekScrObject {
public:
    // Takes the control, created beforehand, and becomes its owner.
    TVekScrObjPlainControl(TVekScreen& owner, int32_t x, int32_t y, std::unique_ptr<Control> control)
        : TVekScrObject(owner, x, y, kKindPlain)
        , m_control(std::move(control))
    {
        m_control->SetOwner(this);
    }

    [[nodiscard]] Control& GetControl() const { return *m_control; }
    void Show(bool shown) override
    {
        if (m_control->IsCreated())
            (void)Ui::ShowWindow(m_control->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    }

private:
    std::unique_ptr<Control> m_control;
};

using TVekScrObjCeBitmap = TVekScrObjPlainControl<CVekPictureBox>;
using TVekScrObjShape = TVekScrObjPlainControl<CVekShape>;
