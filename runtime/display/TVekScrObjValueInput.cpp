/*
 * Connects each value field's control to its script variable. A control notification reaches
 * OnNotify, which converts the control's wide text to the script's code page and writes it with
 * Store; on Enter it also calls Finish. Finish runs the virtual BeginInput, so each class first
 * finishes or disables its own control, then ends the input with the script resumed. Non-blocking
 * fields skip that step. SetValue and the spin's value-set notification store at once only when
 * the field does not block.
 */
#include "display/TVekScrObjValueInput.h"

#include "display/TVekScreen.h"

#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "platform/ui/WindowCalls.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Carriage return: the data a notification must carry for the cash and date fields to count it as
// Enter.
constexpr uint32_t kEnter = L'\r';

} // namespace

// --- Every value field --------------------------------------------------------------------

TVekScrObjValueInput::TVekScrObjValueInput(TVekScreen& owner, int32_t x, int32_t y, int32_t kind,
    TVekVariableTable& variables, std::string target, bool blocking)
    : TVekScrBlockObject(owner, x, y, kind, blocking)
    , m_variables(&variables)
    , m_target(std::move(target))
{
}

void TVekScrObjValueInput::Store(std::string_view bytes)
{
    WriteVariable(*m_variables, m_target, bytes);
}

void TVekScrObjValueInput::Finish()
{
    // A non-blocking field holds no script wait, so there is nothing to begin or end.
    if (!IsBlocking())
        return;
    BeginInput();
    EndInput(true);
}

// --- Amount ---------------------------------------------------------------------------------

TVekScrObjCashInput::~TVekScrObjCashInput() = default;

void TVekScrObjCashInput::SetFocus()
{
    m_control.SelectFirstPart();
}

int32_t TVekScrObjCashInput::OnNotify(uint32_t code, uintptr_t data)
{
    if (code != CVekInputCash::kNotifyEnter || data != kEnter)
        return 0;
    const std::string amount = Platform::WideToAnsi(m_control.GetAmountText(), GetScriptCodePage());
    Store(amount);
    char length[16];
    // Zero-padded to five digits: an amount text of "12.50" has size 5 and gives "00005".
    std::snprintf(length, sizeof length, "%05d", static_cast<int>(amount.size()));
    WriteNumbered(GetVariables(), 92, length);
    WriteNumbered(GetVariables(), 97, "*");
    Finish();
    return 0;
}

int32_t TVekScrObjCashInput::SetValue(std::wstring_view text)
{
    // A blocking field leaves its variable alone until Enter. A non-blocking one takes the
    // control's own text after a successful set, so a rejected text writes nothing.
    if (m_control.SetAmountText(text) && !IsBlocking())
        Store(Platform::WideToAnsi(m_control.GetAmountText(), GetScriptCodePage()));
    return 1;
}

void TVekScrObjCashInput::Show(bool shown)
{
    (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjCashInput::BeginInput()
{
    if (!IsBlocking() || IsInputBegun())
        return;
    // The control is finished before the base begins the input, while IsInputBegun is still false;
    // a second call returns at the guard.
    m_control.Finish();
    TVekScrBlockObject::BeginInput();
}

// --- Date and time --------------------------------------------------------------------------

TVekScrObjDateInput::~TVekScrObjDateInput() = default;

void TVekScrObjDateInput::SetFocus()
{
    (void)Ui::SetFocus(m_control.GetHandle());
}

int32_t TVekScrObjDateInput::OnNotify(uint32_t code, uintptr_t data)
{
    if (code != CVekDateTimeCtrl::kNotifyCharacter || data != kEnter)
        return 0;
    Store(Platform::WideToAnsi(Ui::GetWindowText(m_control.GetHandle()), GetScriptCodePage()));
    Finish();
    return 0;
}

void TVekScrObjDateInput::Show(bool shown)
{
    m_control.Show(shown);
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjDateInput::BeginInput()
{
    if (!IsBlocking() || IsInputBegun())
        return;
    m_control.SetEnabled(false);
    TVekScrBlockObject::BeginInput();
}

// --- Spin -------------------------------------------------------------------------------------

TVekScrObjSpinInput::~TVekScrObjSpinInput() = default;

void TVekScrObjSpinInput::SetFocus()
{
    (void)Ui::SetFocus(m_control.GetEdit().GetHandle());
    m_control.GetEdit().SelectAll();
}

int32_t TVekScrObjSpinInput::OnNotify(uint32_t code, uintptr_t)
{
    const bool enter = code == CVekSpinInput::kNotifyEnter;
    // Enter always stores and finishes. A value-set notification stores only for a non-blocking
    // spin, keeping its variable equal to the shown value, and never finishes.
    if (!enter && !(code == CVekSpinInput::kNotifyValueSet && !IsBlocking()))
        return 0;
    Store(Platform::WideToAnsi(CVekSpinInput::FormatValue(m_control.GetValue(), m_control.GetDecimals()),
        GetScriptCodePage()));
    if (enter)
        Finish();
    return 0;
}

int32_t TVekScrObjSpinInput::SetValue(std::wstring_view text)
{
    // atof on the default narrow conversion: text that is not a number sets 0.
    m_control.SetValue(std::atof(Platform::WideToAnsi(text).c_str()));
    return 1;
}

void TVekScrObjSpinInput::Show(bool shown)
{
    (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjSpinInput::BeginInput()
{
    if (!IsBlocking() || IsInputBegun())
        return;
    m_control.SetEnabled(false);
    TVekScrBlockObject::BeginInput();
}
