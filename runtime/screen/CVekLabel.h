// CVekLabel: a plain static label that paints in colours of its own (white
// background and black text until set), whatever its owner would answer.
// The main window shows its communication label with it.
//
// Created, changed and destroyed on the thread that owns its window.
#pragma once

#include "platform/ui/controls/StaticText.h"

class CVekLabel : public Ui::StaticText {
public:
    ~CVekLabel() override;

    [[nodiscard]] Gfx::Color GetTextColor() const { return m_text; }
    [[nodiscard]] Gfx::Color GetBackgroundColor() const { return m_background; }
    // Repaints with the new colour (also the window's own, for readers).
    void SetTextColor(Gfx::Color colour);
    void SetBackgroundColor(Gfx::Color colour);

protected:
    // The label's colours answer the colour query itself.
    [[nodiscard]] Ui::ControlColors QueryColors(uint32_t message, Ui::ControlColors defaults) override;
    int OnCreate() override;

private:
    void ApplyColors();

    Gfx::Color m_text = Gfx::kBlack;
    Gfx::Color m_background = Gfx::kWhite;
};
