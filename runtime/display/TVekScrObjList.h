// The screen objects of the list instructions:
//
//   TVekScrObjListBox   (LB) a list of texts (CVekListBox) or a grid over a
//                       data file (CVekFileGrid); writes the chosen text (or
//                       the value field of the chosen record) into its text
//                       variable and 97, and its number "%06d" into its index
//                       variable and 96
//   TVekScrObjMenuList  (ML) a list of entries, each with a label the script
//                       branches to when the entry is chosen (Enter, a double
//                       tap, or the key the entry names)
//   TVekScrObjComboBox  (CB) a combo box of texts or of data-file records;
//                       never blocks, keeps its two variables equal to the
//                       selection
//
// The list and the menu block the script only with the "_B" mark; a list that
// does not block writes its variables at every change of selection. Variables
// are written on the user-interface thread through the table's shared access
// (TVekScrBlockObject). Owned by their screen; user-interface thread.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekComboBox.h"
#include "screen/CVekFileGrid.h"
#include "screen/CVekListBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVekVariableTable;

// What the list objects share: where their variables are and how they write
// a chosen number.
class TVekScrObjListBase : public TVekScrBlockObject {
public:
    static constexpr int32_t kKind = 9;

    TVekScrObjListBase(TVekScreen& owner, int32_t x, int32_t y, int32_t kind, bool blocking,
        TVekVariableTable& variables);

    // "%06d" of n, as the objects write numbers.
    [[nodiscard]] static std::string FormatNumber(int64_t n);
    [[nodiscard]] static bool IsSpeechEvent(uint32_t code) { return code >= 0x2400 && code <= 0x2410; }

protected:
    // A named variable (nothing for an empty name).
    void Write(const std::string& name, std::string_view bytes);
    void WriteSystem(uint32_t number, std::string_view bytes);
    [[nodiscard]] TVekVariableTable& GetVariables() const { return *m_variables; }

private:
    TVekVariableTable* m_variables;
};

class TVekScrObjListBox : public TVekScrObjListBase {
public:
    // A list of texts.
    TVekScrObjListBox(TVekScreen& owner, int32_t x, int32_t y, bool blocking, TVekVariableTable& variables,
        std::string textVariable, std::string indexVariable);
    // A grid over a data file; valueField is 1-based.
    TVekScrObjListBox(TVekScreen& owner, int32_t x, int32_t y, bool blocking, TVekVariableTable& variables,
        std::string textVariable, std::string indexVariable, std::wstring_view dataFile,
        const CVekFileLogicalCompare& filter, int32_t valueField);
    ~TVekScrObjListBox() override;

    [[nodiscard]] CVekListBox* GetList() { return m_list.get(); }
    [[nodiscard]] CVekFileGrid* GetGrid() { return m_grid.get(); }
    [[nodiscard]] bool IsEmpty() const;

    // Entry or record n (1-based); the first when n is outside. A list that
    // does not block tells itself 0x603.
    void SelectByNumber(uint32_t n);
    // The first entry equal to text (a grid: the first record whose value
    // field begins with it).
    void SelectByText(std::wstring_view text);
    // An empty list: the variables take "" and "000000" and the input ends
    // (the script goes on at once).
    void FinishEmpty();

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    void BeginInput() override;

private:
    [[nodiscard]] Ui::Window* GetControl();
    // The chosen value as the script's bytes.
    [[nodiscard]] std::string ReadValue();

    std::unique_ptr<CVekListBox> m_list;
    std::unique_ptr<CVekFileGrid> m_grid;
    std::string m_textVariable;
    std::string m_indexVariable;
    int32_t m_valueField = 1;
    std::wstring m_dataFile;
};

class TVekScrObjMenuList : public TVekScrObjListBase {
public:
    struct Entry {
        std::string Action; // the label
        uint32_t Key = 0;   // the key code that chooses the entry; 0 none
    };

    TVekScrObjMenuList(TVekScreen& owner, int32_t x, int32_t y, bool blocking, TVekVariableTable& variables,
        std::string indexVariable);
    ~TVekScrObjMenuList() override;

    [[nodiscard]] CVekListBox& GetList() { return m_list; }
    // Entries in list order (entry 0 first).
    void SetEntries(std::vector<Entry> entries) { m_entries = std::move(entries); }
    [[nodiscard]] const std::vector<Entry>& GetEntries() const { return m_entries; }

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t OnKey(uint32_t code) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    void BeginInput() override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    void RunChosenEntry();

    CVekListBox m_list{this, nullptr};
    std::vector<Entry> m_entries;
    std::string m_indexVariable;
};

class TVekScrObjComboBox : public TVekScrObjListBase {
public:
    TVekScrObjComboBox(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
        std::string textVariable, std::string indexVariable);
    ~TVekScrObjComboBox() override;

    // Exactly one of the two is made.
    CVekComboBox& MakeTextCombo();
    CVekFileComboBox& MakeFileCombo(std::wstring_view dataFile, const CVekFileLogicalCompare& filter,
        int32_t valueField);
    [[nodiscard]] CVekComboBoxBase* GetCombo();

    void SelectByNumber(uint32_t n);
    void SelectByText(std::wstring_view text);
    // An empty combo box: disabled, its variables "" and "000000".
    void FinishEmpty();

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    [[nodiscard]] bool CanFocus() const override { return true; }

private:
    std::unique_ptr<CVekComboBox> m_combo;
    std::unique_ptr<CVekFileComboBox> m_fileCombo;
    std::string m_textVariable;
    std::string m_indexVariable;
    int32_t m_valueField = 0; // 0-based
};
