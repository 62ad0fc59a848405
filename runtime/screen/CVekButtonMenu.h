// CVekButtonMenu: a grid of picture buttons from which the user picks one.
//
// Items are laid out column by column: each goes below the one before, and
// when it would not fit under the menu's height the next column starts at
// the top (item width = (width - (columns - 1) x gap) / columns, height
// likewise by rows). A full menu drops further items. The selected item
// shows its pressed image (CVekButton::DrawItem), the others their normal
// one, over the form's default colour.
//
// Keys move the selection within the slots 0 .. capacity - 1 (a move that
// would leave them is not made): Home, End, Up, Down, Left and Right by the
// number of rows (one column); Enter reports the choice (0x604), as does a
// tap on an item, which selects it first.
//
// Owned by its screen object; created, painting and destroyed on the
// user-interface thread.
#pragma once

#include "screen/CVekButton.h"

#include <vector>

class CVekButtonMenu : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekButtonMenu";
    static constexpr uint32_t kNotifyChosen = 0x604;

    struct Layout {
        uint32_t Capacity = 1;
        uint32_t Columns = 1; // 0 counts as 1
        uint32_t Rows = 1;    // 0 counts as 1
        uint32_t HorizontalGap = 5; // pixels
        uint32_t VerticalGap = 0;
    };

    explicit CVekButtonMenu(IVekControlOwner* owner = nullptr);
    ~CVekButtonMenu() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Created hidden, with every slot empty.
    bool Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekButtonStyleRef& style,
        const Layout& layout, Ui::WindowHandle parent, uint32_t id);
    // Adds an item at the next place ("L"/"l" caption left of the picture,
    // "R"/"r" right, "B"/"b" below, anything else above); false, item
    // dropped, when the menu is full.
    bool AddItem(std::wstring caption, wchar_t position, std::unique_ptr<CVekBitmap> picture, std::wstring action);

    [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(m_items.size()); }
    [[nodiscard]] uint32_t GetCapacity() const { return m_layout.Capacity; }
    [[nodiscard]] const CVekButtonItem* GetItem(uint32_t index) const;
    [[nodiscard]] int32_t GetSelection() const { return m_selected; }
    // Limits to the slots; repaints when it changes.
    void SetSelection(int32_t index);
    [[nodiscard]] Gfx::Size GetItemSize() const { return m_itemSize; }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void OnStylusDown(Gfx::Point point) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    void Notify();

    IVekControlOwner* m_owner;
    std::shared_ptr<const CVekControlStyle> m_style;
    int32_t m_frameKind = 1;
    uint32_t m_frameColor = 0;
    Layout m_layout;
    std::vector<std::unique_ptr<CVekButtonItem>> m_items;
    int32_t m_selected = 0;
    Gfx::Point m_next;
    Gfx::Size m_itemSize;
    int32_t m_menuHeight = 0;
};
