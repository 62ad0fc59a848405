/*
 * Lays out a grid of picture buttons with a fixed capacity in a child window, keeps one selected
 * slot and reports a choice to its owner. Create fixes the layout, the size of each item and a
 * shared style, clears the items, and creates or reuses the window. AddItem then places each item
 * at the running position m_next, moving down a column and starting a new one when the menu height
 * is reached. OnPaint draws each item's pressed or normal image. Keys and taps change m_selected
 * through SetSelection, and Enter or a tap calls Notify. Create must come before AddItem, since
 * the item size and the menu height come from it.
 */
#include "screen/CVekButtonMenu.h"

#include "screen/CVekInputShape.h"

#include "screen/CFormBackground.h"

#include "platform/ui/Dump.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>

CVekButtonMenu::CVekButtonMenu(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekButtonMenu::~CVekButtonMenu()
{
    Destroy();
}

bool CVekButtonMenu::Create(bool visible, bool enabled, const Gfx::Rect& rect, const CVekButtonStyleRef& style,
    const Layout& layout, Ui::WindowHandle parent, uint32_t id)
{
    // One style object, built from the button style's text and frame settings, is shared by every
    // item that AddItem makes.
    m_style = std::make_shared<CVekControlStyle>(CVekInputStyleRef{style.Text, style.FrameKind, style.FrameColor});
    m_frameKind = style.FrameKind;
    m_frameColor = style.FrameColor;
    m_layout = layout;
    // Zero columns or rows become 1 here, so the divisions below never divide by zero.
    m_layout.Columns = std::max(layout.Columns, 1u);
    m_layout.Rows = std::max(layout.Rows, 1u);
    // Unsigned division, as the grid's sizes are: gaps wider than the menu leave nothing.
    const uint32_t width = static_cast<uint32_t>(std::max(rect.Width(), 0));
    const uint32_t height = static_cast<uint32_t>(std::max(rect.Height(), 0));
    // For example, a 200-pixel width with 3 columns and a 5-pixel gap gives (200 - 2 x 5) / 3 = 63
    // pixels per item.
    const uint32_t itemWidth = (width - (m_layout.Columns - 1) * m_layout.HorizontalGap) / m_layout.Columns;
    const uint32_t itemHeight = (height - (m_layout.Rows - 1) * m_layout.VerticalGap) / m_layout.Rows;
    // The clamp keeps each size within 65535, so the cast to a signed size stays non-negative.
    m_itemSize = {static_cast<int32_t>(std::min(itemWidth, 65535u)), static_cast<int32_t>(std::min(itemHeight, 65535u))};
    m_menuHeight = rect.Height();
    // Calling Create again discards every item and restarts both the selection and the placement
    // at slot 0 and the top-left corner.
    m_items.clear();
    m_items.reserve(m_layout.Capacity);
    m_selected = 0;
    m_next = {0, 0};
    const uint32_t windowStyle = Ui::WS_CHILD | (visible ? Ui::WS_VISIBLE : 0) | (enabled ? 0 : Ui::WS_DISABLED);
    // An existing window is kept and only moved to the new rectangle below. A failed creation
    // returns false with the layout already reset.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, rect, parent, id, L""}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), rect, Ui::Repaint::Yes);
    return true;
}

bool CVekButtonMenu::AddItem(std::wstring caption, wchar_t position, std::unique_ptr<CVekBitmap> picture,
    std::wstring action)
{
    // Capacity caps the number of items, so with capacity 0 every add fails.
    if (m_items.size() >= m_layout.Capacity)
        return false;
    auto item = std::make_unique<CVekButtonItem>();
    item->Caption = std::move(caption);
    // The action string is kept in PictureName, which DescribeTo prints as action=.
    item->PictureName = std::move(action);
    item->Picture = std::move(picture);
    switch (position) {
    case L'L': case L'l': item->Position = CVekButtonItem::kLeft; break;
    case L'R': case L'r': item->Position = CVekButtonItem::kRight; break;
    case L'B': case L'b': item->Position = CVekButtonItem::kBelow; break;
    default: item->Position = CVekButtonItem::kAbove; break;
    }
    item->Rect = Gfx::Rect::FromSize(m_next.X, m_next.Y, m_itemSize.Width, m_itemSize.Height);
    item->Style = m_style;
    item->FrameKind = m_frameKind;
    item->FrameColor = m_frameColor;
    m_items.push_back(std::move(item));
    // Down the column; a column ends where the next item would not fit.
    m_next.Y += m_itemSize.Height + static_cast<int32_t>(m_layout.VerticalGap);
    // Take items of 63 x 30 in a menu 100 high with no vertical gap: they go at Y 0, 30 and 60.
    // The next Y, 90, plus 30 exceeds 100, so the next item starts a new column at X 63 + 5 = 68,
    // Y 0.
    if (m_next.Y + m_itemSize.Height > m_menuHeight)
        m_next = {m_next.X + m_itemSize.Width + static_cast<int32_t>(m_layout.HorizontalGap), 0};
    // Items added before the window exists are only stored, and OnPaint draws them later.
    if (IsCreated())
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
    return true;
}

const CVekButtonItem* CVekButtonMenu::GetItem(uint32_t index) const
{
    // An index past the items gives null.
    return index < m_items.size() ? m_items[index].get() : nullptr;
}

void CVekButtonMenu::SetSelection(int32_t index)
{
    // The check is against the capacity rather than the item count, so a slot without an item can
    // hold the selection. An index equal to the current one returns early and skips the repaint.
    if (m_layout.Capacity == 0 || index < 0 || static_cast<uint32_t>(index) >= m_layout.Capacity || index == m_selected)
        return;
    m_selected = index;
    if (IsCreated())
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekButtonMenu::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    // The whole client area is filled here, because OnEraseBackground does no drawing of its own.
    painter.FillRect(Ui::GetClientRect(GetHandle()), CFormBackground::Get().GetColor());
    for (size_t i = 0; i < m_items.size(); ++i) {
        CVekButtonItem& item = *m_items[i];
        // Only the selected index gets the pressed image. An item whose image is empty is skipped,
        // which leaves the background showing.
        const Gfx::Surface& image = CVekButton::GetItemImage(item,
            static_cast<int32_t>(i) == m_selected ? CVekButtonItem::kPressed : CVekButtonItem::kNormal);
        if (!image.IsEmpty())
            painter.Blit({item.Rect.Left, item.Rect.Top}, image, image.GetBounds());
    }
}

// Reports kNotifyChosen with argument 0, and does nothing when there is no owner.
void CVekButtonMenu::Notify()
{
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyChosen, 0);
}

void CVekButtonMenu::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    const int32_t rows = static_cast<int32_t>(m_layout.Rows);
    // With capacity 0, last is -1 and SetSelection rejects it, so End does nothing.
    const int32_t last = static_cast<int32_t>(m_layout.Capacity) - 1;
    switch (virtualKey) {
    case Ui::VK_RETURN: Notify(); return;
    case Ui::VK_HOME: SetSelection(0); return;
    case Ui::VK_END: SetSelection(last); return;
    case Ui::VK_UP: SetSelection(m_selected - 1); return;
    case Ui::VK_DOWN: SetSelection(m_selected + 1); return;
    // Moving by the row count jumps one column, because items fill columns from top to bottom. For
    // example, with 3 rows and selection 4, Right asks for 7, which a capacity of 6 rejects,
    // leaving 4.
    case Ui::VK_LEFT: SetSelection(m_selected - rows); return;
    case Ui::VK_RIGHT: SetSelection(m_selected + rows); return;
    default: return;
    }
}

// A tap outside every item does nothing. A tap on an item selects it and reports the choice, even
// when that item is already selected.
void CVekButtonMenu::OnStylusDown(Gfx::Point point)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->Rect.Contains(point)) {
            SetSelection(static_cast<int32_t>(i));
            Notify();
            return;
        }
    }
}

void CVekButtonMenu::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("items", static_cast<int64_t>(m_items.size()));
    writer.Field("capacity", static_cast<int64_t>(m_layout.Capacity));
    writer.Field("grid", std::to_string(m_layout.Columns) + "x" + std::to_string(m_layout.Rows));
    writer.Field("item-size", std::to_string(m_itemSize.Width) + "x" + std::to_string(m_itemSize.Height));
    // The selected slot index is printed as it stands, and it may name a slot that has no item.
    writer.Field("selected", m_selected);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const CVekButtonItem& item = *m_items[i];
        std::string line = "item " + std::to_string(i) + " " + Ui::QuoteDumpText(item.Caption) + " rect=" +
            std::to_string(item.Rect.Left) + "," + std::to_string(item.Rect.Top) + "," +
            std::to_string(item.Rect.Right) + "," + std::to_string(item.Rect.Bottom) + " action=" +
            Ui::QuoteDumpText(item.PictureName);
        if (item.Picture != nullptr && !item.Picture->IsEmpty())
            line += " picture=" + std::to_string(item.Picture->GetWidth()) + "x" +
                std::to_string(item.Picture->GetHeight());
        if (static_cast<int32_t>(i) == m_selected)
            line += " selected";
        writer.Line(line);
    }
}

// Hot keys are not handled here but passed on to the main window.
void CVekButtonMenu::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}
