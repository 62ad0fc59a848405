/*
 * Implements the check box and the radio group, which keep script variables matched to their marks
 * through TVekScrBlockObject::WriteVariable. Check-box taps and script values both pass through
 * Apply, which writes the variable and then sets the control. The radio group owns the buttons
 * handed to it, with their texts in a parallel vector, and numbers them from 1. Taps, identified
 * by the button handle in the notification data, and script digits both pass through Select.
 * Select writes the number and text variables, then checks only the chosen button.
 */
#include "display/TVekScrObjCheckBox.h"

#include "display/TVekScrBlockObject.h"

#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <cstdio>

namespace {

// Folds only ASCII A–Z, so every other byte must match exactly: "Yes" equals "yES", while strings
// of different lengths fail at once.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

// --- Check box -----------------------------------------------------------------------------

TVekScrObjCheckBox::TVekScrObjCheckBox(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
    std::string variable, std::string checkedValue, std::string uncheckedValue)
    : TVekScrObject(owner, x, y, kKindPlain)
    , m_variables(&variables)
    , m_variable(std::move(variable))
    , m_checkedValue(std::move(checkedValue))
    , m_uncheckedValue(std::move(uncheckedValue))
{
}

TVekScrObjCheckBox::~TVekScrObjCheckBox() = default;

void TVekScrObjCheckBox::Apply(std::string_view value)
{
    // Exact byte comparison. With checked "1" and unchecked "0", Apply("1") writes "1" and checks
    // the box, while Apply("x") or Apply("") writes "0" and unchecks it; the variable always ends
    // at one of the two values.
    const bool checked = value == m_checkedValue;
    TVekScrBlockObject::WriteVariable(*m_variables, m_variable, checked ? m_checkedValue : m_uncheckedValue);
    m_control.SetChecked(checked);
}

int32_t TVekScrObjCheckBox::OnNotify(uint32_t code, uintptr_t)
{
    if (code != CVekCheckBox::kNotifyTapped)
        return 0;
    // Toggles by applying the value opposite to the control's current mark.
    Apply(m_control.IsChecked() ? m_uncheckedValue : m_checkedValue);
    return 1;
}

int32_t TVekScrObjCheckBox::SetValue(std::wstring_view text)
{
    // The text becomes ANSI bytes before the comparison in Apply; the answer is always 1.
    Apply(Platform::WideToAnsi(text));
    return 1;
}

void TVekScrObjCheckBox::Show(bool shown)
{
    if (m_control.IsCreated())
        (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void TVekScrObjCheckBox::DescribeState(Ui::DumpWriter& writer) const
{
    writer.Field("variable", m_variable);
    writer.TextField("checked-value", Platform::AnsiToWide(m_checkedValue));
    writer.TextField("unchecked-value", Platform::AnsiToWide(m_uncheckedValue));
}

// --- Radio group ---------------------------------------------------------------------------

TVekScrObjCeRadioButtonCollection::TVekScrObjCeRadioButtonCollection(TVekScreen& owner, int32_t x, int32_t y,
    TVekVariableTable& variables, std::string textVariable, std::string numberVariable)
    : TVekScrObject(owner, x, y, kKindPlain)
    , m_variables(&variables)
    , m_textVariable(std::move(textVariable))
    , m_numberVariable(std::move(numberVariable))
{
    // The group can take the focus; SetFocus gives it to the selected button.
    m_focusable = true;
}

TVekScrObjCeRadioButtonCollection::~TVekScrObjCeRadioButtonCollection() = default;

void TVekScrObjCeRadioButtonCollection::AddButton(std::unique_ptr<CVekCheckBox> button, std::string text)
{
    // The group becomes the button's owner, so its taps reach OnNotify. The text is pushed in the
    // same order, keeping m_texts[i] paired with m_buttons[i]. The button must not be null.
    button->SetOwner(this);
    m_buttons.push_back(std::move(button));
    m_texts.push_back(std::move(text));
}

size_t TVekScrObjCeRadioButtonCollection::FindText(std::string_view text) const
{
    // Duplicate texts resolve to the first one; the index returned is 1-based, for Select.
    for (size_t i = 0; i < m_texts.size(); ++i)
        if (EqualIgnoringCase(m_texts[i], text))
            return i + 1;
    return 0;
}

void TVekScrObjCeRadioButtonCollection::Select(size_t k)
{
    // A k outside 1..count changes nothing: with 3 buttons, k of 0 or 4 leaves the selection and
    // the variables as they were.
    if (k < 1 || k > m_buttons.size())
        return;
    m_selected = k;
    if (!m_numberVariable.empty()) {
        char number[16];
        // Zero-padded to six digits: k = 3 writes "000003".
        std::snprintf(number, sizeof number, "%0*d", 6, static_cast<int>(k));
        TVekScrBlockObject::WriteVariable(*m_variables, m_numberVariable, number);
    }
    if (!m_textVariable.empty())
        TVekScrBlockObject::WriteVariable(*m_variables, m_textVariable, m_texts[k - 1]);
    // Every button is set, so only button k stays checked.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->SetChecked(i + 1 == k);
}

int32_t TVekScrObjCeRadioButtonCollection::OnNotify(uint32_t code, uintptr_t data)
{
    if (code != CVekCheckBox::kNotifyTapped)
        return 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // The data carries the tapped button's handle; a handle from none of the buttons answers
        // 0.
        if (static_cast<uintptr_t>(m_buttons[i]->GetHandle()) == data) {
            Select(i + 1);
            return 1;
        }
    }
    return 0;
}

int32_t TVekScrObjCeRadioButtonCollection::SetValue(std::wstring_view text)
{
    // Only one to nine decimal digits are accepted, so n stays below 10^9. Empty text, signs or
    // any other character are ignored; "2" selects button 2, and "0" reaches Select, which ignores
    // it.
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring_view::npos)
        return 1;
    size_t n = 0;
    for (wchar_t c : text)
        n = n * 10 + static_cast<size_t>(c - L'0');
    Select(n); // out of range: ignored
    return 1;
}

void TVekScrObjCeRadioButtonCollection::SetFocus()
{
    // With no selection (m_selected 0), no button gets the focus.
    if (m_selected >= 1 && m_buttons[m_selected - 1]->IsCreated())
        (void)Ui::SetFocus(m_buttons[m_selected - 1]->GetHandle());
}

void TVekScrObjCeRadioButtonCollection::Show(bool shown)
{
    for (const auto& button : m_buttons)
        if (button->IsCreated())
            (void)Ui::ShowWindow(button->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void TVekScrObjCeRadioButtonCollection::DescribeState(Ui::DumpWriter& writer) const
{
    // Empty variable names are left out of the dump; "selected" 0 means none.
    if (!m_textVariable.empty())
        writer.Field("text-variable", m_textVariable);
    if (!m_numberVariable.empty())
        writer.Field("number-variable", m_numberVariable);
    writer.Field("buttons", static_cast<int64_t>(m_buttons.size()));
    writer.Field("selected", static_cast<int64_t>(m_selected));
}
