// The objects that keep script variables at the state of marks on the form;
// neither blocks, the script reads the variables whenever it wants:
//
// - TVekScrObjCheckBox (KB, kind 0): a check box between a checked and an
//   unchecked value. Set rule: a value equal (exactly) to the checked value
//   checks the box and the variable holds the checked value; any other
//   unchecks it and the variable holds the unchecked value. A tap toggles.
// - TVekScrObjCeRadioButtonCollection (RB, kind 0): a group of radio
//   buttons in a grid of cells; choosing button k writes its text to the text
//   variable and k, "%06d", to the number variable, and unchecks the others.
//
// User-interface thread, owned by their screen; the variables are written
// through the table's shared access.
#pragma once

#include "display/TVekScrObject.h"

#include "screen/CVekCheckBox.h"

#include <memory>
#include <string>
#include <vector>

class TVekVariableTable;

class TVekScrObjCheckBox : public TVekScrObject {
public:
    TVekScrObjCheckBox(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables, std::string variable,
        std::string checkedValue, std::string uncheckedValue);
    ~TVekScrObjCheckBox() override;

    [[nodiscard]] CVekCheckBox& GetControl() { return m_control; }
    // The set rule for the bytes of a value.
    void Apply(std::string_view value);

    // 0x603 (tapped) toggles; other codes 0.
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    TVekVariableTable* m_variables;
    std::string m_variable;
    std::string m_checkedValue;
    std::string m_uncheckedValue;
    CVekCheckBox m_control{this}; // last, so its window goes first
};

class TVekScrObjCeRadioButtonCollection : public TVekScrObject {
public:
    // Either variable may be empty (not written).
    TVekScrObjCeRadioButtonCollection(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
        std::string textVariable, std::string numberVariable);
    ~TVekScrObjCeRadioButtonCollection() override;

    // Adds a button made by the caller, with its text's bytes.
    void AddButton(std::unique_ptr<CVekCheckBox> button, std::string text);
    [[nodiscard]] size_t GetCount() const { return m_buttons.size(); }
    [[nodiscard]] CVekCheckBox& GetButton(size_t index) { return *m_buttons[index]; }
    // The first button (from 1) whose text equals the bytes, ignoring case; 0 for none.
    [[nodiscard]] size_t FindText(std::string_view text) const;
    // Checks button k (from 1), unchecks the others and writes the variables.
    void Select(size_t k);

    // 0x603 from one of the buttons selects it; other codes 0.
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    // Digits n, 1 <= n <= count, select button n; anything else is ignored.
    int32_t SetValue(std::wstring_view text) override;
    void SetFocus() override;
    void Show(bool shown) override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    TVekVariableTable* m_variables;
    std::string m_textVariable;
    std::string m_numberVariable;
    std::vector<std::unique_ptr<CVekCheckBox>> m_buttons;
    std::vector<std::string> m_texts;
    size_t m_selected = 0; // from 1; 0 none
};
