// Divisions: looks and the opener; construction, columns and creation;
// layout and scrolling; rows and records; keys and the stylus; reading and
// painting; the dump.
#include "screen/CVekFileGrid.h"

#include "screen/CFormBackground.h"
#include "screen/CVekComboBox.h"
#include "screen/CVekInputShape.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "foundation/TVekFileKey.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// One opener is kept for the whole process in a function-local static. Every grid therefore opens
// its file through the opener last given to SetDataFileOpener; until one is set it is empty.
CVekFileIndex::DataFileOpener& GridOpener()
{
    static CVekFileIndex::DataFileOpener opener;
    return opener;
}

bool FollowsForm(CVekStyles::ColorKind kind)
{
    return kind != CVekStyles::ColorKind::Explicit;
}

// A code page of 0 or more is tried first. A negative page, or a conversion that fails, falls back
// to the ANSI conversion.
std::wstring CellText(const std::string& bytes, int32_t codePage)
{
    if (codePage >= 0) {
        auto wide = Platform::CodePageToWide(bytes, static_cast<unsigned>(codePage));
        if (wide.Ok())
            return std::move(wide.Value());
    }
    return Platform::AnsiToWide(bytes);
}

constexpr uint32_t kCellFormat = Gfx::TextFormat::SingleLine | Gfx::TextFormat::VCenter | Gfx::TextFormat::NoPrefix;
// A delimited record has no fixed length: a field is read up to this.
constexpr uint32_t kDelimitedFieldBuffer = 4096;

} // namespace

// --- Looks and the opener ---------------------------------------------------------------------

GridCellStyle::GridCellStyle(const CVekStyles::CTextStyle& style)
    : Text(std::make_unique<CVekStyles::CTextStyle>(style))
{
}

// Any kind other than Explicit takes the form background colour, read at each call.
uint32_t GridCellStyle::GetTextColor() const
{
    return FollowsForm(Text->TextKind) ? CFormBackground::Get().GetColor() : Text->TextColor;
}

uint32_t GridCellStyle::GetBackColor() const
{
    return FollowsForm(Text->BackKind) ? CFormBackground::Get().GetColor() : Text->BackColor;
}

void CVekFileGrid::SetDataFileOpener(CVekFileIndex::DataFileOpener opener)
{
    GridOpener() = std::move(opener);
}

std::unique_ptr<TVekDatabase> CVekFileGrid::OpenDataFile(std::wstring_view logicalName)
{
    const CVekFileIndex::DataFileOpener& opener = GridOpener();
    // With no opener set, no file is opened, so the grid reads and searches nothing.
    if (!opener)
        return nullptr;
    try {
        return opener(logicalName);
    } catch (const TException&) {
        return nullptr; // a file that cannot be read draws an empty grid
    }
}

// --- Construction, columns and creation ---------------------------------------------------------

CVekFileGrid::CVekFileGrid(std::wstring_view dataFile, IVekControlOwner* owner, const CVekFileLogicalCompare& compare)
    : m_owner(owner)
    , m_dataFile(dataFile)
    , m_index(std::make_unique<CVekFileIndex>(dataFile, compare, &CVekFileGrid::OpenDataFile))
{
    // The index is built at once if it is not built already. A condition that is constant false
    // gives zero rows, whatever the index holds.
    if (!m_index->IsBuilt())
        (void)m_index->Build();
    const CVekFileLogicalCompare& condition = m_index->GetCondition();
    // A condition that no record can pass leaves nothing to show.
    m_rowCount = condition.IsConstant() && !condition.GetConstantResult() ? 0 : m_index->GetEntryCount();
}

// A drop-down grid has no owner, so Notify tells nobody. Selection and Enter reach the combo box
// through m_combo instead.
CVekFileGrid::CVekFileGrid(std::wstring_view dataFile, CVekComboBoxBase* combo, const CVekFileLogicalCompare& compare)
    : CVekFileGrid(dataFile, static_cast<IVekControlOwner*>(nullptr), compare)
{
    m_combo = combo;
}

CVekFileGrid::~CVekFileGrid()
{
    m_horizontalBar.reset();
    m_verticalBar.reset();
    Destroy();
}

int32_t CVekFileGrid::AddColumn(const std::string* caption, int32_t field, int32_t width)
{
    // Columns can be added only before Create: afterwards the call returns 0 and changes nothing;
    // on success it returns 1. Without a caption, the text is "Field" plus the one-based field
    // number, so field 0 gives "Field 1". The width adds to the total that sets the horizontal
    // bar's range.
    if (IsCreated())
        return 0;
    ColumnType column;
    if (caption != nullptr) {
        column.Caption = *caption;
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "Field %d", field + 1);
        column.Caption = text;
    }
    column.Field = field;
    column.Width = width;
    m_totalWidth += width;
    m_columns.push_back(std::move(column));
    return 1;
}

bool CVekFileGrid::Create(uint32_t style, const Gfx::Rect& rect, const GridStyleSet& styles, bool horizontalBar,
    bool verticalBar, bool captionRow, int32_t fixedColumns, Ui::WindowHandle parent, uint32_t id, bool wrap)
{
    std::unique_ptr<CVekStyles::CTextStyle> fallback;
    // A missing style falls back to a built-in one, made at most once per Create and shared by
    // every null entry.
    auto lookUp = [&](const CVekStyles::CTextStyle* style) -> const CVekStyles::CTextStyle& {
        if (style != nullptr)
            return *style;
        if (!fallback)
            fallback = std::make_unique<CVekStyles::CTextStyle>("Tahoma,10");
        return *fallback;
    };
    // The grid's own font comes from the first cell style, or from the fallback when there is
    // none.
    m_font = std::make_unique<CFontStyle>(lookUp(styles.CellStyles.empty() ? nullptr : styles.CellStyles.front()));
    for (const CVekStyles::CTextStyle* style : styles.CaptionStyles)
        m_captionLooks.push_back(std::make_unique<GridCellStyle>(lookUp(style)));
    for (const CVekStyles::CTextStyle* style : styles.CellStyles)
        m_cellLooks.push_back(std::make_unique<GridCellStyle>(lookUp(style)));
    m_cellsByRecord = styles.CellsByRecord;
    m_gridLineColor = styles.GridLineColor;
    // The fixed column count is clamped to the columns added so far: 5 with 3 columns gives 3, and
    // -1 gives 0. Horizontal scrolling then starts just after the fixed columns.
    m_fixedColumns = std::clamp<int32_t>(fixedColumns, 0, static_cast<int32_t>(m_columns.size()));
    m_firstScrolled = m_fixedColumns;
    m_captionShown = captionRow;
    m_wrap = wrap;
    if (!Ui::Window::Create({kClassName, style, rect, parent, id, L""}))
        return false;
    const int32_t width = rect.Width();
    const int32_t height = rect.Height();
    if (horizontalBar) {
        m_horizontalBar = std::make_unique<Ui::ScrollBar>();
        if (!m_horizontalBar->Create(GetHandle(), kHorizontalBarId, {0, height - kBarSize, width, height},
                Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::SBS_HORZ))
            return false;
    }
    // The vertical bar is created hidden; Layout shows it only when the rows overflow the visible
    // area.
    if (verticalBar) {
        m_verticalBar = std::make_unique<Ui::ScrollBar>();
        if (!m_verticalBar->Create(GetHandle(), kVerticalBarId, {width - kBarSize, 0, width, height},
                Ui::WS_CHILD | Ui::SBS_VERT))
            return false;
    }
    Layout(Ui::GetClientRect(GetHandle()).Width(), Ui::GetClientRect(GetHandle()).Height());
    return true;
}

void CVekFileGrid::SetSelectionColors(uint32_t text, uint32_t back)
{
    m_selectionColors = true;
    m_selectionText = text;
    m_selectionBack = back;
    Repaint();
}

// --- Layout and scrolling -----------------------------------------------------------------------

void CVekFileGrid::OnSize(Gfx::Size size)
{
    if (m_font)
        Layout(size.Width, size.Height);
}

void CVekFileGrid::Layout(int32_t width, int32_t height)
{
    // When grid lines are drawn, they add two pixels to the caption height and to each row height.
    const int32_t lines = m_gridLineColor ? 2 : 0;
    auto tallest = [&](const std::vector<std::unique_ptr<GridCellStyle>>& looks) {
        int32_t result = 0;
        for (const auto& look : looks)
            result = std::max(result, look->Text->GetMetrics().Height);
        return result > 0 ? result : m_font->GetMetrics().Height;
    };
    m_captionHeight = tallest(m_captionLooks) + lines;
    // The row height is kept at 1 or more, since the visible-row count and the tap handlers divide
    // by it.
    m_rowHeight = std::max(tallest(m_cellLooks) + lines, 1);
    const int32_t available = height - (m_captionShown ? m_captionHeight : 0) - (m_horizontalBar ? kBarSize : 0);
    // Example: height 200, a caption 18 high, no horizontal bar and rows 18 high leave 182 pixels,
    // so 10 whole rows are visible.
    m_visibleRows = std::max(available / m_rowHeight, 0);
    m_verticalBarShown = m_verticalBar && static_cast<uint32_t>(m_visibleRows) < m_rowCount;
    if (m_verticalBar) {
        (void)Ui::MoveWindow(m_verticalBar->GetHandle(),
            {width - kBarSize, 0, width, height - (m_horizontalBar ? kBarSize : 0)}, Ui::Repaint::Yes);
        (void)Ui::ShowWindow(m_verticalBar->GetHandle(), m_verticalBarShown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
        Ui::ScrollInfo info;
        info.Mask = Ui::SIF_RANGE | Ui::SIF_PAGE;
        info.Min = 0;
        // The range is the row count minus one, capped at kScrollLimit and never below 0. A larger
        // file is mapped onto that range by UpdateScrollPos and OnVerticalScroll.
        info.Max = static_cast<int32_t>(std::min<int64_t>(int64_t(m_rowCount) - 1, kScrollLimit));
        info.Max = std::max(info.Max, 0);
        info.Page = m_visibleRows;
        (void)m_verticalBar->SetInfo(info, Ui::Repaint::Yes);
    }
    // The horizontal bar is shortened when the vertical bar is shown. Its range is the total
    // column width and its page the client width.
    if (m_horizontalBar) {
        (void)Ui::MoveWindow(m_horizontalBar->GetHandle(),
            {0, height - kBarSize, width - (m_verticalBarShown ? kBarSize : 0), height}, Ui::Repaint::Yes);
        Ui::ScrollInfo info;
        info.Mask = Ui::SIF_RANGE | Ui::SIF_PAGE;
        info.Min = 0;
        info.Max = m_totalWidth;
        info.Page = width;
        (void)m_horizontalBar->SetInfo(info, Ui::Repaint::Yes);
    }
    UpdateScrollPos();
}

void CVekFileGrid::UpdateScrollPos()
{
    if (!m_verticalBar)
        return;
    Ui::ScrollInfo info;
    info.Mask = Ui::SIF_POS;
    info.Pos = static_cast<int32_t>(m_top);
    // With more rows than kScrollLimit, the thumb is proportional: the top row's share of (rows -
    // 1) scaled to kScrollLimit, so top 0 maps to 0.
    if (m_rowCount > static_cast<uint32_t>(kScrollLimit))
        info.Pos = static_cast<int32_t>(static_cast<double>(m_top) / (m_rowCount - 1) * kScrollLimit);
    (void)m_verticalBar->SetInfo(info, Ui::Repaint::Yes);
}

void CVekFileGrid::OnVerticalScroll(uint16_t request, int32_t position)
{
    if (m_rowCount == 0)
        return;
    const int64_t count = m_rowCount;
    const int64_t visible = std::max(m_visibleRows, 0);
    int64_t top = m_top;
    switch (request) {
    case Ui::SB_LINEUP: top = std::max<int64_t>(top - 1, 0); break;
    case Ui::SB_LINEDOWN: top = std::min(top + 1, count - 1); break;
    case Ui::SB_PAGEUP: top = std::max<int64_t>(top - visible, 0); break;
    case Ui::SB_PAGEDOWN: top = std::min(top + visible, count - 1); break;
    case Ui::SB_THUMBPOSITION: case Ui::SB_THUMBTRACK:
        // A thumb at or past the limit means the last row. With kScrollLimit rows or more, the
        // position is scaled back onto the rows; with fewer, it is the row number itself.
        if (position >= kScrollLimit)
            top = count - 1;
        else if (count >= kScrollLimit)
            top = static_cast<int64_t>(position * (1.0 / kScrollLimit) * static_cast<double>(count - 1));
        else
            top = std::min<int64_t>(position, count - 1);
        break;
    default: return;
    }
    // The top is then kept so the last page is full. With 50 rows and 10 visible, a line down from
    // top 40 gives 41, which is clamped back to 40.
    top = std::max<int64_t>(std::min(top, count - visible), 0);
    m_top = static_cast<uint32_t>(top);
    RepaintParent();
    Repaint();
    UpdateScrollPos();
}

void CVekFileGrid::OnHorizontalScroll(uint16_t request, int32_t position)
{
    // Horizontal scrolling moves m_firstScrolled, the first column drawn after the fixed ones.
    // With no columns nothing happens.
    const int32_t last = static_cast<int32_t>(m_columns.size()) - 1;
    if (last < 0)
        return;
    const int32_t width = Ui::GetClientRect(GetHandle()).Width();
    int32_t first = m_firstScrolled;
    switch (request) {
    case Ui::SB_LINEUP:
        if (first != m_fixedColumns)
            --first;
        break;
    case Ui::SB_LINEDOWN:
        if (first != last)
            ++first;
        break;
    case Ui::SB_PAGEUP:
        if (first != 0) {
            // Page up steps back over columns while their summed width stays below the client
            // width, then stops at the fixed columns. Example: widths 40, 60, 50, 70, none fixed,
            // first 3, client 120. Column 2 gives 50, column 1 gives 110, and column 0 would give
            // 150, so first becomes 1.
            for (int32_t sum = 0; first > 0 && sum + m_columns[static_cast<size_t>(first - 1)].Width < width;) {
                sum += m_columns[static_cast<size_t>(first - 1)].Width;
                --first;
            }
            first = std::max(first, m_fixedColumns);
        }
        break;
    case Ui::SB_PAGEDOWN: {
        int32_t sum = 0;
        int32_t column = first;
        // Page down makes the column whose right edge first passes the client width the new first.
        // From column 0 with the widths above, the edges run 40, 100, 150, so first becomes column
        // 2.
        for (; column < last; ++column) {
            sum += m_columns[static_cast<size_t>(column)].Width;
            if (sum > width)
                break;
        }
        first = std::min(column, last);
        break;
    }
    case Ui::SB_THUMBPOSITION: {
        int32_t sum = 0;
        int32_t column = 0;
        // The thumb position is a pixel offset: the first column whose right edge passes it
        // becomes first, but never a fixed column. With the widths above, position 90 gives column
        // 1.
        for (; column < last; ++column) {
            sum += m_columns[static_cast<size_t>(column)].Width;
            if (sum > position)
                break;
        }
        first = std::max(std::min(column, last), m_fixedColumns);
        break;
    }
    case Ui::SB_BOTTOM: first = last; break;
    // Any other request, thumb tracking included, changes nothing.
    default: return;
    }
    m_firstScrolled = first;
    if (m_horizontalBar) {
        // The thumb is set to the summed width of all columns before the new first, fixed ones
        // included.
        int32_t before = 0;
        for (int32_t column = 0; column < first; ++column)
            before += m_columns[static_cast<size_t>(column)].Width;
        Ui::ScrollInfo info;
        info.Mask = Ui::SIF_POS;
        info.Pos = before;
        (void)m_horizontalBar->SetInfo(info, Ui::Repaint::Yes);
    }
    Repaint();
}

// --- Rows and records ---------------------------------------------------------------------------

bool CVekFileGrid::IsIdentity() const
{
    // When the index is an identity, or the condition always passes, row and record numbers are
    // the same, so no lookup is needed.
    const CVekFileLogicalCompare& condition = m_index->GetCondition();
    return m_index->IsIdentity() || (condition.IsConstant() && condition.GetConstantResult());
}

int64_t CVekFileGrid::RecordOfRow(uint32_t row)
{
    // The index is built on demand; a failed build or a row past the end gives -1.
    if (!m_index->IsBuilt() && !m_index->Build())
        return -1;
    if (row >= m_rowCount)
        return -1;
    return IsIdentity() ? int64_t(row) : m_index->GetPosition(row);
}

int64_t CVekFileGrid::GetCurRecord()
{
    return RecordOfRow(m_current);
}

void CVekFileGrid::SetCurrent(uint32_t row)
{
    // Rows past the end are ignored. Otherwise the combo box hears of the choice first, then the
    // parent repaints, then the owner gets kNotifySelection.
    if (row >= m_rowCount)
        return;
    m_current = row;
    Repaint();
    if (m_combo != nullptr)
        m_combo->OnSelectionChosen();
    RepaintParent();
    Notify(kNotifySelection);
}

void CVekFileGrid::SetCurRecord(uint32_t record)
{
    int64_t row = 0;
    // In identity mode, record 7 of 5 rows lands on row 0; a negative result from the index's Find
    // also gives row 0. Unlike SetCurrent, neither the owner nor the combo is told of the choice;
    // the combo is only repainted.
    if (IsIdentity())
        row = record < m_rowCount ? record : 0;
    else
        row = std::max<int64_t>(m_index->Find(record), 0);
    m_current = static_cast<uint32_t>(row);
    EnsureVisible(m_current);
    Repaint();
    if (m_combo != nullptr)
        (void)Ui::InvalidateRect(m_combo->GetHandle(), std::nullopt, Ui::Erase::No);
    RepaintParent();
}

void CVekFileGrid::FindRecord(uint32_t keyField, std::wstring_view text)
{
    // A key field above kMaxKeyField is ignored, and the current row stays as it is.
    if (keyField > kMaxKeyField)
        return;
    // Blanks around the text do not take part in the search.
    const size_t begin = text.find_first_not_of(L' ');
    // Example: "  ab " becomes "ab", and a text of blanks only becomes empty.
    text = begin == std::wstring_view::npos ? std::wstring_view() : text.substr(begin, text.find_last_not_of(L' ') - begin + 1);
    std::string bytes = Platform::WideToAnsi(text);
    if (bytes.size() > kMaxKeyText)
        bytes.resize(kMaxKeyText);
    std::vector<TVekFileKey> keys(keyField + 1);
    // Each field before the key field gets the key "*", and the key field gets the text with "*"
    // appended. For field 2 and "ab" the keys are "*", "*", "ab*".
    for (uint32_t field = 0; field < keyField; ++field)
        keys[field].Set(static_cast<int32_t>(field), "*");
    keys[keyField].Set(static_cast<int32_t>(keyField), bytes + "*");
    std::optional<uint32_t> found;
    if (std::unique_ptr<TVekDatabase> file = OpenDataFile(m_dataFile)) {
        try {
            TVekDatabase::BatchScope batch(*file);
            // The file's current record is remembered and restored, so the search leaves the file
            // where it was; an exception counts as not found.
            const uint32_t remembered = file->GetCurrentRecord();
            uint32_t index = 0;
            if (file->Find(0, TVekDatabase::kForward, keys.data(), keyField + 1, index))
                found = index;
            (void)file->GoToRecord(remembered);
        } catch (const TException&) {
            found.reset();
        }
    }
    uint32_t row = 0;
    if (found) {
        const int64_t at = IsIdentity() ? int64_t(*found) : m_index->Find(*found);
        // A found record is mapped to its row. Not found, or a position outside the rows, selects
        // row 0; SetCurrent then notifies as for any other choice.
        row = at >= 0 && at < int64_t(m_rowCount) ? static_cast<uint32_t>(at) : 0;
    }
    SetCurrent(row);
    EnsureVisible(row);
    Repaint();
}

void CVekFileGrid::EnsureVisible(uint32_t row)
{
    if (row >= m_rowCount)
        return;
    // At least one row counts as visible. Example: top 0, 10 visible, row 15 moves the top to 6,
    // so the row is the last one shown; a row above the top becomes the top.
    const uint32_t visible = static_cast<uint32_t>(std::max(m_visibleRows, 1));
    if (row < m_top)
        m_top = row;
    else if (row >= m_top + visible)
        m_top = row - visible + 1;
    UpdateScrollPos();
    Repaint();
}

void CVekFileGrid::DrawCells(bool onlyIfNeverDrawn)
{
    // With onlyIfNeverDrawn set, a grid that has painted once is left alone. Otherwise
    // UpdateWindow forces the paint at once rather than leaving it queued.
    if (onlyIfNeverDrawn && m_drawnOnce)
        return;
    Repaint();
    (void)Ui::UpdateWindow(GetHandle());
}

void CVekFileGrid::Repaint()
{
    if (IsCreated())
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekFileGrid::RepaintParent()
{
    if (!IsCreated())
        return;
    const Ui::WindowHandle parent = Ui::GetParent(GetHandle());
    if (parent != Ui::WindowHandle::None)
        (void)Ui::InvalidateRect(parent, std::nullopt, Ui::Erase::No);
}

void CVekFileGrid::CloseComboDropDown()
{
    if (m_combo != nullptr)
        m_combo->ShowDropDown(false, false);
}

void CVekFileGrid::Notify(uint32_t code)
{
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(code, 0);
}

// --- Keys and the stylus ------------------------------------------------------------------------

void CVekFileGrid::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    // Only keys from Enter to the down arrow are looked at, and with no rows none of them does
    // anything.
    if (virtualKey < Ui::VK_RETURN || virtualKey > Ui::VK_DOWN)
        return;
    // Nothing to move to, nothing to choose on an empty file.
    if (m_rowCount == 0)
        return;
    const int64_t last = int64_t(m_rowCount) - 1;
    const int64_t visible = std::max(m_visibleRows, 0);
    int64_t row = m_current;
    switch (virtualKey) {
    case Ui::VK_RETURN:
        // Enter tells the owner, then closes a combo drop-down with a second argument of true;
        // taps and loss of focus pass false.
        Notify(kNotifyEnter);
        if (m_combo != nullptr)
            m_combo->ShowDropDown(false, true);
        return;
    case Ui::VK_LEFT: OnHorizontalScroll(Ui::SB_LINEUP, 0); return;
    case Ui::VK_RIGHT: OnHorizontalScroll(Ui::SB_LINEDOWN, 0); return;
    case Ui::VK_PRIOR: row = std::max<int64_t>(row - visible, 0); break;
    case Ui::VK_NEXT: row = std::min(row + visible, last); break;
    case Ui::VK_END: row = last; break;
    case Ui::VK_HOME: row = 0; break;
    // Up on the first row and down on the last wrap round only when m_wrap is set; otherwise the
    // row stays.
    case Ui::VK_UP: row = row > 0 ? row - 1 : (m_wrap ? last : row); break;
    case Ui::VK_DOWN: row = row < last ? row + 1 : (m_wrap ? 0 : row); break;
    default: return;
    }
    // SetCurrent, with its notifications, runs only when the row changed, but the row is always
    // brought into view.
    if (row != int64_t(m_current))
        SetCurrent(static_cast<uint32_t>(row));
    EnsureVisible(m_current);
}

void CVekFileGrid::OnChar(wchar_t character, intptr_t)
{
    // Only Enter is handled. The owner is told only when there are rows, but a combo drop-down
    // closes either way.
    if (character != L'\r')
        return;
    if (m_rowCount > 0)
        Notify(kNotifyEnter);
    if (m_combo != nullptr)
        m_combo->ShowDropDown(false, true);
}

void CVekFileGrid::OnStylusDown(Gfx::Point point)
{
    if (m_captionShown && point.Y < m_captionHeight) {
        int32_t right = 0;
        for (size_t column : ShownColumns()) {
            right += m_columns[column].Width;
            // A tap within one pixel of a shown column's right edge in the caption starts a width
            // drag; with widths 40 and 60, a tap at x 41 drags column 0. Any other caption tap
            // does nothing.
            if (std::abs(point.X - right) < 2) {
                (void)Ui::SetCapture(GetHandle());
                m_dragging = true;
                m_dragColumn = static_cast<int32_t>(column);
                m_dragStartX = point.X;
                m_dragX = point.X;
                return;
            }
        }
        return;
    }
    const int32_t y = point.Y - (m_captionShown ? m_captionHeight : 0);
    if (y < 0)
        return;
    // The tapped row is y divided by the row height, plus the top. A tap below the last row
    // selects nothing, but the combo drop-down still closes.
    SetCurrent(static_cast<uint32_t>(y / m_rowHeight) + m_top);
    CloseComboDropDown();
}

void CVekFileGrid::OnStylusMove(Gfx::Point point, bool)
{
    if (!m_dragging)
        return;
    const int32_t width = m_columns[static_cast<size_t>(m_dragColumn)].Width + point.X - m_dragStartX;
    // A move counts only while the dragged width stays between kMinColumnWidth and the client
    // width; otherwise the drag line stays at the last accepted position.
    if (width >= kMinColumnWidth && width <= Ui::GetClientRect(GetHandle()).Width()) {
        m_dragX = point.X;
        Repaint();
    }
}

void CVekFileGrid::OnStylusUp(Gfx::Point)
{
    if (Ui::IsWindowEnabled(GetHandle()))
        (void)Ui::SetFocus(GetHandle());
    if (!m_dragging)
        return;
    m_dragging = false;
    Ui::ReleaseCapture();
    ColumnType& column = m_columns[static_cast<size_t>(m_dragColumn)];
    // The drag distance is added to the column and to the total width, so a drag from 100 to 130
    // widens the column by 30.
    const int32_t change = m_dragX - m_dragStartX;
    column.Width += change;
    m_totalWidth += change;
    Repaint();
}

void CVekFileGrid::OnDoubleTap(Gfx::Point point)
{
    const int32_t y = point.Y - (m_captionShown ? m_captionHeight : 0);
    if (y < 0)
        return;
    // A double tap selects its row if needed, then tells the owner as Enter does. Taps on the
    // caption or below the rows do nothing.
    const uint32_t row = static_cast<uint32_t>(y / m_rowHeight) + m_top;
    if (row >= m_rowCount)
        return;
    if (row != m_current)
        SetCurrent(row);
    Notify(kNotifyEnter);
}

void CVekFileGrid::OnKillFocus(Ui::WindowHandle next)
{
    // The drop-down's own bars keep it open.
    if (m_combo == nullptr || Ui::GetParent(next) == GetHandle())
        return;
    m_combo->ShowDropDown(false, false);
}

void CVekFileGrid::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

intptr_t CVekFileGrid::OnOtherMessage(const Ui::Message& message)
{
    if (message.Number != Ui::WM_VSCROLL && message.Number != Ui::WM_HSCROLL)
        return 0;
    // The low word is the request and the high word the position, so 0x00320005 gives request 5 at
    // position 50.
    const auto request = static_cast<uint16_t>(message.WParam & 0xFFFF);
    const auto position = static_cast<int32_t>((message.WParam >> 16) & 0xFFFF);
    if (message.Number == Ui::WM_VSCROLL)
        OnVerticalScroll(request, position);
    else
        OnHorizontalScroll(request, position);
    return 0;
}

// --- Reading and painting -----------------------------------------------------------------------

std::vector<size_t> CVekFileGrid::ShownColumns() const
{
    // Fixed columns come first, then the scrolled ones from m_firstScrolled on: 5 columns, 1
    // fixed, first 3 give 0, 3, 4.
    std::vector<size_t> shown;
    for (int32_t column = 0; column < m_fixedColumns; ++column)
        shown.push_back(static_cast<size_t>(column));
    for (size_t column = static_cast<size_t>(std::max(m_firstScrolled, m_fixedColumns)); column < m_columns.size(); ++column)
        shown.push_back(column);
    return shown;
}

const GridCellStyle* CVekFileGrid::CellLook(uint32_t record, size_t column) const
{
    if (m_cellLooks.empty())
        return nullptr;
    // Looks cycle by record number or by column index; with two looks by record, record 7 gets
    // look 1.
    const size_t at = m_cellsByRecord ? record % m_cellLooks.size() : column % m_cellLooks.size();
    return m_cellLooks[at].get();
}

std::vector<CVekFileGrid::RowTexts> CVekFileGrid::ReadVisibleRows() const
{
    std::vector<RowTexts> rows;
    if (!IsCreated() || m_rowHeight <= 0)
        return rows;
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    const int32_t bottom = client.Height() - (m_horizontalBar ? kBarSize : 0);
    const int32_t first = m_captionShown ? m_captionHeight : 0;
    // There is one entry per row slot between the caption and the horizontal bar, including a last
    // slot that is cut off. Each starts with record -1 and no cells.
    for (int32_t y = first, i = 0; y < bottom; y += m_rowHeight, ++i)
        rows.push_back({m_top + static_cast<uint32_t>(i), -1, {}});
    std::unique_ptr<TVekDatabase> file = OpenDataFile(m_dataFile);
    if (!file)
        return rows;
    try {
        TVekDatabase::BatchScope batch(*file);
        // The file's current record is put back after the rows are read, unless an exception ends
        // the reading first.
        const uint32_t remembered = file->GetCurrentRecord();
        const TFileDescription& description = file->GetDescription();
        // A fixed layout reads fields into a buffer of the record length plus one; a delimited
        // file uses kDelimitedFieldBuffer.
        std::vector<char> buffer(description.IsFixedLayout() ? description.GetRecordLength() + 1 : kDelimitedFieldBuffer);
        auto* self = const_cast<CVekFileGrid*>(this); // the index builds on demand
        for (RowTexts& row : rows) {
            // Rows past the end get -1 from RecordOfRow and stay blank, like rows the file cannot
            // go to.
            const int64_t record = self->RecordOfRow(row.Row);
            if (record < 0 || !file->GoToRecord(static_cast<uint32_t>(record)))
                continue; // a row the index cannot place stays blank
            row.Record = record;
            for (const ColumnType& column : m_columns) {
                const uint32_t got = file->ReadField(static_cast<uint32_t>(column.Field), buffer.data(),
                    static_cast<uint32_t>(buffer.size()));
                // Cells are kept in m_columns order, so painting and the dump index them by column
                // number, not by shown position.
                row.Cells.emplace_back(buffer.data(), got);
            }
        }
        (void)file->GoToRecord(remembered);
    } catch (const TException&) {
        // What could be read stays; the rest is blank.
    }
    return rows;
}

void CVekFileGrid::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    // A disabled grid keeps what it drew last (its surface).
    if (m_drawnOnce && !Ui::IsWindowEnabled(GetHandle()) && !m_dragging)
        return;
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The painted width leaves out the vertical bar when it is shown, and the height leaves out
    // the horizontal bar when it exists.
    const int32_t width = client.Width() - (m_verticalBarShown ? kBarSize : 0);
    const int32_t height = client.Height() - (m_horizontalBar ? kBarSize : 0);
    const uint32_t form = CFormBackground::Get().GetColor();
    // The whole client is first filled with the first cell look's background, or the form colour
    // without looks, so blank rows and the space below take that colour.
    painter.FillRect(client, m_cellLooks.empty() ? form : m_cellLooks.front()->GetBackColor());
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    const std::vector<size_t> shown = ShownColumns();

    if (m_captionShown) {
        int32_t x = 0;
        size_t index = 0;
        for (size_t column : shown) {
            if (x > width)
                break;
            // Caption looks cycle by position among the shown columns, not by column number.
            const GridCellStyle* look = m_captionLooks.empty() ? nullptr : m_captionLooks[index++ % m_captionLooks.size()].get();
            Gfx::Rect cell{x + 1, 1, x + m_columns[column].Width - 1, m_captionHeight - 1};
            painter.FillRect(cell, look != nullptr ? look->GetBackColor() : 0xFFFFFF);
            painter.SetFont(look != nullptr ? look->Text->GetFont() : m_font->GetFont());
            painter.SetTextColor(look != nullptr ? look->GetTextColor() : 0x000000);
            (void)painter.DrawText(CellText(m_columns[column].Caption, look != nullptr ? look->GetCodePage() : -1), cell,
                Gfx::TextFormat::Center | kCellFormat);
            x += m_columns[column].Width;
        }
        // The space right of the last caption takes the first caption look's background.
        if (x < width)
            painter.FillRect({x, 0, width, m_captionHeight},
                m_captionLooks.empty() ? 0x000000 : m_captionLooks.front()->GetBackColor());
    }

    const int32_t top = m_captionShown ? m_captionHeight : 0;
    const std::vector<RowTexts> rows = ReadVisibleRows();
    int32_t y = top;
    for (const RowTexts& row : rows) {
        if (y >= height)
            break;
        // Only a row that holds a record can show as current; rows without one keep the background
        // fill.
        const bool current = row.Row == m_current && row.Record >= 0;
        int32_t x = 0;
        size_t next = 0;
        if (row.Record >= 0) {
            const auto record = static_cast<uint32_t>(row.Record);
            for (size_t column : shown) {
                if (x > width)
                    break;
                const GridCellStyle* look = CellLook(record, column);
                Gfx::Rect cell{x, y, x + m_columns[column].Width, y + m_rowHeight};
                const bool selected = current && m_selectionColors;
                // With selection colours set, the current row's cells use them; otherwise its
                // cells are drawn as usual and the whole row is inverted afterwards.
                painter.FillRect(cell, selected ? m_selectionBack : look != nullptr ? look->GetBackColor() : 0xFFFFFF);
                painter.SetFont(look != nullptr ? look->Text->GetFont() : m_font->GetFont());
                painter.SetTextColor(selected ? m_selectionText : look != nullptr ? look->GetTextColor() : 0x000000);
                Gfx::Rect text = cell;
                if (column < row.Cells.size())
                    (void)painter.DrawText(CellText(row.Cells[column], look != nullptr ? look->GetCodePage() : -1), text,
                        kCellFormat);
                x += m_columns[column].Width;
                next = column + 1;
            }
            if (x < width) {
                // The gap right of the last drawn column takes the background of the look the
                // following column would have.
                const GridCellStyle* look = CellLook(record, next);
                painter.FillRect({x, y, width, y + m_rowHeight}, look != nullptr ? look->GetBackColor() : form);
            }
            if (current && !m_selectionColors)
                painter.InvertRect({0, y, width, y + m_rowHeight});
        }
        y += m_rowHeight;
    }

    if (m_gridLineColor) {
        painter.SetPen(Gfx::Pen::Solid(*m_gridLineColor, 1));
        uint32_t records = 0;
        for (const RowTexts& row : rows)
            records += row.Record >= 0 ? 1 : 0;
        // Horizontal lines run from the caption's bottom to the bottom of the last row holding a
        // record, one at each row edge. Vertical lines sit on the last pixel of each shown column
        // and stop at that same bottom.
        const int32_t last = std::min(height, top + static_cast<int32_t>(records) * m_rowHeight);
        for (int32_t line = top; line <= last && line < height; line += m_rowHeight)
            painter.Line({0, line}, {width, line});
        int32_t x = 0;
        for (size_t column : shown) {
            x += m_columns[column].Width;
            if (x > width)
                break;
            painter.Line({x - 1, 0}, {x - 1, last});
        }
    }
    if (m_dragging) {
        painter.SetPen(Gfx::Pen::Solid(0x000000, 2));
        painter.Line({m_dragX, 0}, {m_dragX, client.Height()});
    }
    // This flag is set only after a complete paint; disabled grids and DrawCells with
    // onlyIfNeverDrawn test it.
    m_drawnOnce = true;
}

// --- The dump -------------------------------------------------------------------------------------

void CVekFileGrid::DescribeTo(Ui::DumpWriter& writer) const
{
    // The dump gives the grid's state, the owner's description and the shown captions. It then
    // writes one line per visible row holding a record, its cells quoted in shown order.
    writer.Field("rows", m_rowCount);
    writer.Field("current", m_current);
    writer.Field("top", m_top);
    writer.Field("visible-rows", m_visibleRows);
    writer.Field("first-column", m_firstScrolled);
    writer.Field("row-height", m_rowHeight);
    writer.Field("caption-height", m_captionShown ? m_captionHeight : 0);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
    const std::vector<size_t> shown = ShownColumns();
    if (m_captionShown) {
        std::string line = "caption";
        for (size_t column : shown)
            line += " " + Ui::QuoteDumpText(Platform::AnsiToWide(m_columns[column].Caption));
        writer.Line(line);
    }
    for (const RowTexts& row : ReadVisibleRows()) {
        if (row.Record < 0)
            continue;
        std::string line = "row " + std::to_string(row.Row) + " record=" + std::to_string(row.Record);
        if (row.Row == m_current)
            line += " current";
        for (size_t column : shown) {
            const GridCellStyle* look = CellLook(static_cast<uint32_t>(row.Record), column);
            const std::string cell = column < row.Cells.size() ? row.Cells[column] : std::string();
            // Each cell is converted with the code page of the look it is drawn in, so the dump
            // shows the text as painted.
            line += " " + Ui::QuoteDumpText(CellText(cell, look != nullptr ? look->GetCodePage() : -1));
        }
        writer.Line(line);
    }
}
