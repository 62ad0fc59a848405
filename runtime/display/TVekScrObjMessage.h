// A static text on the form (MT, ST): a screen object of kind 7 over a
// CVekStaticText, with the tap action the statement gave and whether taps run
// it. Pooled by its screen when removed, and moved to a new position when a
// later text takes it from the pool.
//
// User-interface thread, owned by its screen.
#pragma once

#include "display/TVekFctDisplayV3.h"
#include "display/TVekScrObject.h"

#include "screen/CVekStaticText.h"

#include <memory>

class TVekScrObjMessage : public TVekScrObject {
public:
    TVekScrObjMessage(TVekScreen& owner, int32_t x, int32_t y);
    ~TVekScrObjMessage() override;

    // The static-text object to use at a position: the one standing there,
    // else a pooled one moved there (whatever stood there removed), else a new
    // one, linked in the screen's list.
    [[nodiscard]] static TVekScrObjMessage& GetMessageObjectAt(TVekScreen& screen, int32_t x, int32_t y);

    [[nodiscard]] CVekStaticText& GetStaticText() { return m_text; }
    void SetTapAction(TapAction action) { m_action = std::move(action); }
    [[nodiscard]] const TapAction& GetTapAction() const { return m_action; }
    [[nodiscard]] bool IsTapEnabled() const { return m_tapEnabled; }

    // A tap (0x111 with data 0) runs the tap action while taps are enabled:
    // a branch is handed to the interpreter while the script waits.
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    void SetEnabled(bool enabled) override { m_tapEnabled = enabled; }

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    TapAction m_action;
    CVekStaticText m_text{this};
    bool m_tapEnabled = false;
};

// Runs a tap action: a branch posts "BSK|<label>" to the interpreter when the
// script waits (0, refused, when it runs or another statement is pending);
// a key sequence delivers the key of each two-character key name through the
// screen host (names of no key skipped). 1 when done.
int32_t RunTapAction(const TapAction& action);
