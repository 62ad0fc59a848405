// CVekListBox: the runtime's own list of text entries, drawn by itself: on a
// form (owned by a list or menu screen object, which it tells what the user
// does) and as the drop-down list of a combo box (no owner; it tells its
// combo box instead).
//
// Entries: each new entry goes in front (index 0), so entries added a, b, c
// show c, b, a; callers that want argument order add from the last back.
// One entry is selected (or none, -1); the top row is the first entry shown;
// the rows that fit are the client height over the font's height.
//
// Keys: Enter confirms (0x604; a drop-down hands the selection to its combo
// box and closes); Page Up and Page Down move by the rows that fit, Home and
// End to the ends, Up/Left and Down/Right by one, wrapping round the ends
// unless no-wrap is set; with letter search a letter A-Z or digit 1-9
// selects the next entry (after the selection, once round) whose first
// character, upper-cased, is that key. Every key makes the selection
// visible. Characters go to the owner (0x600, Enter 0x604). A tap selects
// the row under it (0x603), a double tap confirms it.
//
// The vertical bar is the window's own: shown while the entries do not all
// fit; with more than 32767 entries its positions are scaled to 0..32767.
//
// Owned by its screen object or combo box; user-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class CVekComboBoxBase;

// What a list or combo box takes from its style: the text style and the
// selection colours.
struct CVekListStyleRef {
    const CVekStyles::CTextStyle* Text = nullptr; // none: the built-in default
    bool OwnSelectionColors = false;
    uint32_t SelectionText = 0;
    uint32_t SelectionBack = 0;
};

class CVekListBox : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekListBox";
    static constexpr uint32_t kNotifyCharacter = 0x600;
    static constexpr uint32_t kNotifySelection = 0x603;
    static constexpr uint32_t kNotifyEnter = 0x604;
    // Sets the top row to 0 and makes the selection visible.
    static constexpr uint32_t UM_RESET_TOP = 0x602;
    // Scroll positions count at most this far.
    static constexpr int32_t kScrollLimit = 32767;
    // Entries the dump lists one by one.
    static constexpr size_t kDumpedItems = 200;

    CVekListBox(IVekControlOwner* owner, CVekComboBoxBase* combo);
    ~CVekListBox() override;

    bool Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekListStyleRef& style, bool noWrap,
        Ui::WindowHandle parent, uint32_t id);

    // Bytes in the style's code page; the new entry goes in front.
    void AddItem(std::string_view bytes);
    void AddItemText(std::wstring text);

    [[nodiscard]] int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    [[nodiscard]] const std::wstring& GetItem(int32_t index) const { return m_items[static_cast<size_t>(index)]; }
    [[nodiscard]] int32_t GetSelection() const { return m_selected; }
    // Selects index (kept within the entries) and repaints; no notification.
    void SetSelection(int32_t index);
    // The selected entry's text; empty when none is selected.
    [[nodiscard]] std::wstring GetSelText() const;
    [[nodiscard]] int32_t GetTopRow() const { return m_top; }
    [[nodiscard]] int32_t GetRowsThatFit() const;
    [[nodiscard]] int32_t GetCodePage() const { return m_style.GetCodePage(); }
    [[nodiscard]] const CVekControlStyle& GetStyle() const { return m_style; }
    void SetLetterSearch(bool on) { m_letterSearch = on; }

    // Brings entry n into view (ignored past the count) and repaints.
    void EnsureVisible(int32_t n);
    // Selects the first entry equal to text and makes it visible; false when
    // none is.
    bool SelectString(std::wstring_view text);

    // The entry letter search selects from the selection for the key
    // (A-Z, 1-9), or -1.
    [[nodiscard]] int32_t FindByLetter(wchar_t key) const;

    // The scroll position shown for a top row, and the top row of a
    // position, scaled above kScrollLimit entries.
    [[nodiscard]] static int32_t PositionOfRow(int32_t row, int32_t count);
    [[nodiscard]] static int32_t RowOfPosition(int32_t position, int32_t count);

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override;
    void OnKillFocus(Ui::WindowHandle next) override;
    void OnSize(Gfx::Size size) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    void Notify(uint32_t code, uintptr_t data = 0);
    void OnVerticalScroll(uint16_t request, int32_t position);
    void UpdateScrollBar();
    void Repaint();
    [[nodiscard]] int32_t RowHeight() const;

    IVekControlOwner* m_owner;
    CVekComboBoxBase* m_combo;
    CVekControlStyle m_style;
    uint32_t m_selectionText = 0;
    uint32_t m_selectionBack = 0;
    bool m_ownSelectionColors = false;
    bool m_noWrap = false;
    bool m_letterSearch = false;
    std::deque<std::wstring> m_items;
    int32_t m_selected = 0; // -1: none
    int32_t m_top = 0;
};
