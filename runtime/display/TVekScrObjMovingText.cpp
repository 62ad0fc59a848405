/*
 * Implements the moving-text object: the constructor takes ownership of the band and sets this
 * object as its owner, and Show shows or hides the band's window.
 */
#include "display/TVekScrObjMovingText.h"

#include "platform/ui/WindowCalls.h"

TVekScrObjMovingText::TVekScrObjMovingText(TVekScreen& owner, int32_t x, int32_t y,
    std::unique_ptr<CVekMovingText> control)
    : TVekScrObject(owner, x, y, kKindPlain)
    , m_control(std::move(control))
{
    m_control->SetOwner(this);
}

TVekScrObjMovingText::~TVekScrObjMovingText() = default;

void TVekScrObjMovingText::Show(bool shown)
{
    // Before the band's window is created, Show does nothing.
    if (m_control->IsCreated())
        (void)Ui::ShowWindow(m_control->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}
