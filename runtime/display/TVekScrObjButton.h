// The button objects of a form:
//
// - TVekScrObjCeButton (PB, kind 6): a push button that runs its tap action
//   when pressed. A branch ends the form's active input first, so a button
//   moves a script on that waits in a field; without an action a press
//   does nothing. Never blocks.
// - TVekScrObjButtonMenu (BM, kind 15): a grid of picture buttons whose
//   chosen item branches the script to the item's action text (a bare
//   label). With the "_B" mark it blocks until an item is chosen, then its
//   menu is disabled and stays on the form; without it the script goes on
//   and each choice branches again.
//
// User-interface thread, owned by their screen.
#pragma once

#include "display/TVekFctDisplayV3.h"
#include "display/TVekScrBlockObject.h"

#include "screen/CVekButton.h"
#include "screen/CVekButtonMenu.h"

class TVekScrObjCeButton : public TVekScrObject {
public:
    TVekScrObjCeButton(TVekScreen& owner, int32_t x, int32_t y, TapAction action);
    ~TVekScrObjCeButton() override;

    [[nodiscard]] CVekButton& GetControl() { return m_control; }
    // 0x604 (pressed) runs the tap action and answers its result; other codes 0.
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    void Show(bool shown) override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    TapAction m_action;
    CVekButton m_control{this}; // last, so its window goes first
};

class TVekScrObjButtonMenu : public TVekScrBlockObject {
public:
    static constexpr int32_t kKindButtonMenu = 15;

    TVekScrObjButtonMenu(TVekScreen& owner, int32_t x, int32_t y, bool blocking);
    ~TVekScrObjButtonMenu() override;

    [[nodiscard]] CVekButtonMenu& GetControl() { return m_control; }
    // 0x604 (an item chosen) branches to the item's action; 0 once the input has begun.
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    void SetFocus() override;
    void Show(bool shown) override;
    void BeginInput() override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    CVekButtonMenu m_control{this};
};

// Runs a push button's or a menu's branch: the screen's active input (when
// there is one) ends without resuming, since the branch moves the script on.
int32_t RunBranchEndingInput(TVekScreen& screen, const TapAction& action);
