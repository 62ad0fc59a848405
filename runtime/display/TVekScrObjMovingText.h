// A moving text on the form (BT): a screen object of kind 0 over the band
// that scrolls its rendered markup (CVekMovingText). Not blocking; a tap does
// nothing.
//
// User-interface thread, owned by its screen.
#pragma once

#include "display/TVekScrObject.h"

#include "screen/CVekMovingText.h"

#include <memory>

class TVekScrObjMovingText : public TVekScrObject {
public:
    // Takes the band, made and filled beforehand, and becomes its owner.
    TVekScrObjMovingText(TVekScreen& owner, int32_t x, int32_t y, std::unique_ptr<CVekMovingText> control);
    ~TVekScrObjMovingText() override;

    [[nodiscard]] CVekMovingText& GetControl() const { return *m_control; }
    void Show(bool shown) override;

private:
    std::unique_ptr<CVekMovingText> m_control;
};
