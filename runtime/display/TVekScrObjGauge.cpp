/*
 * A gauge holds either a variable name or a constant, and ParseValue turns whichever applies into
 * the number the bar shows. A named variable is read through the running interpreter's shared
 * variable access and converted with atof; with no name, the constant is used. OnNotify runs the
 * tap action only for the code 0x604 and only when an action kind is set. SetValue replaces the
 * constant and repaints the bar. Show and DescribeState only act on the created window and on the
 * action and value fields.
 */
#include "display/TVekScrObjGauge.h"

#include "display/TVekScrObjMessage.h"

#include "foundation/TVekVariableTable.h"
#include "interpreter/TVekInterpreter.h"

#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <cstdio>
#include <cstdlib>

TVekScrObjGauge::TVekScrObjGauge(TVekScreen& owner, int32_t x, int32_t y, TapAction action, std::string variable,
    double constant)
    : TVekScrObject(owner, x, y, kKindGauge)
    , m_action(std::move(action))
    , m_variable(std::move(variable))
    , m_constant(constant)
    , m_control(this)
{
}

TVekScrObjGauge::~TVekScrObjGauge() = default;

double TVekScrObjGauge::ParseValue() const
{
    if (m_variable.empty())
        return m_constant;
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    std::string text;
    // With no running interpreter, or when the variable cannot be read, the result is 0.0 rather
    // than the constant.
    if (interpreter == nullptr || !interpreter->GetVariables().GetShared(std::string_view(m_variable), text))
        return 0.0;
    return std::atof(text.c_str());
}

int32_t TVekScrObjGauge::OnNotify(uint32_t code, uintptr_t)
{
    constexpr uint32_t kInputConfirmed = 0x604;
    if (code != kInputConfirmed || m_action.ActionKind == TapAction::Kind::None)
        return 0;
    return RunTapAction(m_action);
}

int32_t TVekScrObjGauge::SetValue(std::wstring_view text)
{
    // Before the bar's window exists the text is ignored and 0 is returned.
    if (!m_control.IsCreated())
        return 0;
    // The value passes through float, so "0.1" is kept as about 0.100000001; the %g in
    // DescribeState still prints 0.1.
    m_constant = static_cast<float>(std::atof(Platform::WideToAnsi(text).c_str()));
    m_control.Refresh();
    return 1;
}

void TVekScrObjGauge::Show(bool shown)
{
    if (m_control.IsCreated())
        (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void TVekScrObjGauge::DescribeState(Ui::DumpWriter& writer) const
{
    switch (m_action.ActionKind) {
    case TapAction::Kind::Branch: writer.Field("tap", "branch:" + m_action.Text); break;
    case TapAction::Kind::Keys: writer.Field("tap", "keys:" + m_action.Text); break;
    case TapAction::Kind::None: break;
    }
    if (m_variable.empty()) {
        char constant[32];
        std::snprintf(constant, sizeof constant, "%g", m_constant);
        writer.Field("value", constant);
    } else {
        writer.Field("variable", m_variable);
    }
}
