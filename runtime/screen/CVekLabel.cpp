/*
 * Keeps the label's own text and background colours and answers the colour query with them; each
 * setter and creation pushes them to the window and redraws, doing nothing until the window
 * exists.
 */
#include "screen/CVekLabel.h"

#include "platform/ui/WindowCalls.h"

CVekLabel::~CVekLabel()
{
    Destroy();
}

void CVekLabel::SetTextColor(Gfx::Color colour)
{
    m_text = colour;
    ApplyColors();
}

void CVekLabel::SetBackgroundColor(Gfx::Color colour)
{
    m_background = colour;
    ApplyColors();
}

Ui::ControlColors CVekLabel::QueryColors(uint32_t, Ui::ControlColors)
{
    return {m_text, m_background};
}

int CVekLabel::OnCreate()
{
    ApplyColors();
    return Ui::StaticText::OnCreate();
}

void CVekLabel::ApplyColors()
{
    if (!IsCreated())
        return;
    (void)Ui::SetWindowColors(GetHandle(), m_text, m_background);
    Redraw();
}
