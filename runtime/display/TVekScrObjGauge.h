// A gauge on the form (GG): a screen object of kind 12 over its bar
// (CVekGauge), showing a constant or a numbered script variable. A tap on
// the bar runs the object's tap action.
//
// User-interface thread, owned by its screen; the variable is read through
// the variable table's shared access, since the bar repaints on its own
// timer while the script runs.
#pragma once

#include "display/TVekFctDisplayV3.h"
#include "display/TVekScrObject.h"

#include "screen/CVekGauge.h"

#include <memory>
#include <string>

class TVekScrObjGauge : public TVekScrObject {
public:
    static constexpr int32_t kKindGauge = 12;

    // variable: the name of a numbered variable ("A1"), or empty for the constant.
    TVekScrObjGauge(TVekScreen& owner, int32_t x, int32_t y, TapAction action, std::string variable, double constant);
    ~TVekScrObjGauge() override;

    [[nodiscard]] CVekGauge& GetControl() { return m_control; }
    // The variable's text as a number (0 for no number), else the constant.
    [[nodiscard]] double ParseValue() const;

    // 0x604 (a tap on the bar) runs the tap action.
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    // The text as a number becomes the constant (single precision); the bar repaints.
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    TapAction m_action;
    std::string m_variable;
    double m_constant;
    CVekGauge m_control; // last, so its window goes first
};
