// The combo boxes: an edit beside a 16-pixel button that opens a drop-down
// below (or above) the box. CVekComboBoxBase is the frame both kinds share;
// CVekComboBox drops down a CVekListBox of texts and shows the chosen text;
// CVekFileComboBox drops down a CVekFileGrid over a data file and shows one
// field of the chosen record.
//
// Opening: the drop-down (a hidden child of the given parent, normally the
// main window) is placed under the box, row height x min(entries, rows) + 2
// high, above the box when there is more room there, moved left to end at
// the box's right edge when it would pass the parent's; it takes the focus
// and a hook on its parent closes it (taking the selection) on a stylus
// press, a system key or a system command there. One drop-down is open at a
// time in the process. Closing because the focus went to another control
// does not take the selection.
//
// A non-editable box opens and closes its drop-down on a tap of its edit;
// an editable one lets the edit take characters. Up and Down in the edit
// move the selection by one.
//
// The box tells its owner (a combo screen object) 0x603 whenever the shown
// selection changes. Owned by its screen object; user-interface thread.
#pragma once

#include "screen/CVekFileGrid.h"
#include "screen/CVekListBox.h"

#include "platform/ui/controls/Edit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CVekComboBoxBase;

class CVekComboBoxBaseEdit : public Ui::Edit {
public:
    explicit CVekComboBoxBaseEdit(CVekComboBoxBase& combo) : m_combo(&combo) {}
    ~CVekComboBoxBaseEdit() override;

protected:
    void OnStylusDown(Gfx::Point point) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    CVekComboBoxBase* m_combo;
};

class CVekComboBoxBase : public Ui::Window {
public:
    static constexpr uint32_t kNotifySelection = 0x603;
    static constexpr int32_t kButtonWidth = 16;
    static constexpr int32_t kDefaultRows = 5;

    explicit CVekComboBoxBase(IVekControlOwner* owner);
    ~CVekComboBoxBase() override;

    // rows 0 means 5; dropParent: the window the drop-down is a child of.
    virtual bool Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style,
        int32_t rows, int32_t dropWidth, bool editable, Ui::WindowHandle dropParent, uint32_t id);
    // The edit's text, and the same in the style's code page.
    [[nodiscard]] std::wstring GetText() const;
    [[nodiscard]] std::string GetTextMultiByte() const;
    [[nodiscard]] bool IsDroppedDown() const { return m_dropped; }
    // Opens or closes the drop-down; a close with takeSelection shows the
    // drop-down's selection in the box.
    void ShowDropDown(bool open, bool takeSelection);
    // The drop-down's selection becomes the box's.
    virtual void OnSelectionChosen() = 0;
    virtual void MoveSelection(int32_t delta) {}
    [[nodiscard]] virtual int32_t GetItemCount() const = 0;
    [[nodiscard]] int32_t GetRowHeight() const { return m_rowHeight; }
    [[nodiscard]] bool IsEditable() const { return m_editable; }
    [[nodiscard]] CVekComboBoxBaseEdit& GetEdit() { return m_edit; }
    [[nodiscard]] const CVekControlStyle& GetStyle() const { return m_style; }
    void SetEnabled(bool enabled);
    // Where the drop-down goes (client coordinates of its parent).
    [[nodiscard]] Gfx::Rect PlaceDropDown() const;

protected:
    [[nodiscard]] virtual const wchar_t* GetClassName() const = 0;
    // Makes the drop-down as a hidden child of parent at rect.
    virtual bool CreateList(Ui::WindowHandle parent, const Gfx::Rect& rect) = 0;
    [[nodiscard]] virtual Ui::Window* GetDropDown() = 0;
    void Notify(uint32_t code);
    [[nodiscard]] const CVekListStyleRef& GetStyleRef() const { return m_styleRef; }

    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

    // Closes an open drop-down without taking its selection (destructors).
    void CloseForGood();

    IVekControlOwner* m_owner;

private:
    friend class CVekComboBoxBaseEdit;

    CVekControlStyle m_style;
    CVekListStyleRef m_styleRef; // its text style pointer is m_style's own copy
    CVekComboBoxBaseEdit m_edit{*this};
    bool m_editable = false;
    bool m_dropped = false;
    Gfx::Rect m_button;
    int32_t m_rowHeight = 8;
    int32_t m_dropWidth = 0;
    int32_t m_dropRows = kDefaultRows;
    Ui::WindowHandle m_dropParent = Ui::WindowHandle::None;
    uint64_t m_hook = 0;
};

class CVekComboBox : public CVekComboBoxBase {
public:
    static constexpr wchar_t kClassName[] = L"CVekComboBox";

    explicit CVekComboBox(IVekControlOwner* owner) : CVekComboBoxBase(owner) {}
    ~CVekComboBox() override;

    bool Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style, int32_t rows,
        int32_t dropWidth, bool editable, Ui::WindowHandle dropParent, uint32_t id) override;
    [[nodiscard]] CVekListBox& GetList() { return m_list; }
    [[nodiscard]] const CVekListBox& GetList() const { return m_list; }
    // Selects entry index (0 when outside the entries) and shows it.
    void SelectIndex(int32_t index);

    void OnSelectionChosen() override;
    void MoveSelection(int32_t delta) override;
    [[nodiscard]] int32_t GetItemCount() const override { return m_list.GetCount(); }

protected:
    const wchar_t* GetClassName() const override { return kClassName; }
    bool CreateList(Ui::WindowHandle parent, const Gfx::Rect& rect) override;
    Ui::Window* GetDropDown() override { return m_list.IsCreated() ? &m_list : nullptr; }

private:
    CVekListBox m_list{nullptr, this};
};

class CVekFileComboBox : public CVekComboBoxBase {
public:
    static constexpr wchar_t kClassName[] = L"CVekFileComboBox";
    static constexpr uint32_t kFieldBuffer = 512;

    // shownField: the 0-based field the edit shows.
    CVekFileComboBox(IVekControlOwner* owner, std::wstring_view dataFile, const CVekFileLogicalCompare& compare,
        int32_t shownField);
    ~CVekFileComboBox() override;

    bool Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style, int32_t rows,
        int32_t dropWidth, bool editable, Ui::WindowHandle dropParent, uint32_t id) override;
    [[nodiscard]] CVekFileGrid& GetGrid() { return m_grid; }
    // Selects the first record whose key field begins with text (record 0
    // when none does); nothing for a key field above 63.
    void SetCurRecord(uint32_t keyField, std::wstring_view text);
    // The shown field of the grid's current record ("" when there is none).
    [[nodiscard]] std::string ReadShownField();

    void OnSelectionChosen() override;
    void MoveSelection(int32_t delta) override;
    [[nodiscard]] int32_t GetItemCount() const override { return static_cast<int32_t>(m_grid.GetRowCount()); }

protected:
    const wchar_t* GetClassName() const override { return kClassName; }
    bool CreateList(Ui::WindowHandle parent, const Gfx::Rect& rect) override;
    Ui::Window* GetDropDown() override { return m_grid.IsCreated() ? &m_grid : nullptr; }

private:
    std::wstring m_dataFile;
    CVekFileGrid m_grid;
    int32_t m_shownField;
};
