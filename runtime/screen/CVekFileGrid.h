// CVekFileGrid: the records of a data file as a table drawn by itself: one
// row per record of its index (CVekFileIndex: the records that pass the
// grid's condition, in record order), one column per chosen field, an
// optional caption row, optional scroll bars, a current row, keys and the
// stylus. The body of the list box over a data file, of the file combo
// box's drop-down and of the file list control.
//
// It reads the data file only while it paints or searches, and puts the
// file back on the record it was on; it never writes it. The file is opened
// by its logical name for every paint (the data-file layer keeps the file
// open and knows where its records start, so that is cheap) and only the
// visible rows are read. The row count is taken when the grid is built: an
// owner rebuilds the grid for a changed file.
//
// Owners: a screen object (told 0x603 when the current row changes, 0x604
// when the user chooses it: Enter, double tap) or a file combo box (told the
// new row, and to close its drop-down). Exactly one is set.
//
// Rows are unsigned but every move is computed signed and clamped, so the
// keys and the bar do nothing on an empty file.
//
// Vertical positions count at most 32767 (files with more rows than a bar
// can count are scaled). The window's surface keeps the last drawing: a
// disabled grid that has drawn once is not drawn again.
//
// Owned by its screen object, combo box or file list control;
// user-interface thread.
#pragma once

#include "screen/CVekStyles.h"
#include "screen/IVekControlOwner.h"

#include "foundation/CVekFileIndex.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollBar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVekComboBoxBase;
class TVekDatabase;

// The look of a caption or of a column's cells: a copy of a text style.
// Colours marked default or transparent follow the form's background
// colour when drawn.
struct GridCellStyle {
    explicit GridCellStyle(const CVekStyles::CTextStyle& style);
    [[nodiscard]] uint32_t GetTextColor() const;
    [[nodiscard]] uint32_t GetBackColor() const;
    [[nodiscard]] int32_t GetCodePage() const { return Text->CodePage; }
    std::unique_ptr<CVekStyles::CTextStyle> Text;
};

// What Create takes of the styles (copied, not kept): the text styles of
// the captions and of the cells, already looked up in the text-style table.
struct GridStyleSet {
    std::optional<uint32_t> GridLineColor;
    std::vector<const CVekStyles::CTextStyle*> CaptionStyles;
    bool CellsByRecord = false;
    std::vector<const CVekStyles::CTextStyle*> CellStyles; // the first gives the grid's font
};

class CVekFileGrid : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekFileGrid";
    static constexpr uint32_t kNotifySelection = 0x603;
    static constexpr uint32_t kNotifyEnter = 0x604;
    static constexpr int32_t kScrollLimit = 32767;
    static constexpr int32_t kBarSize = 16;
    static constexpr int32_t kMinColumnWidth = 20;
    static constexpr uint32_t kMaxKeyField = 63;
    static constexpr uint32_t kMaxKeyText = 511;
    static constexpr uint32_t kHorizontalBarId = 1;
    static constexpr uint32_t kVerticalBarId = 2;

    struct ColumnType {
        std::string Caption; // 8-bit, in the caption look's code page
        int32_t Field = 0;   // 0-based
        int32_t Width = 0;   // pixels
    };

    // The opener of data files by logical name that every grid uses (the
    // interpreter's; tests and benchmarks set their own).
    static void SetDataFileOpener(CVekFileIndex::DataFileOpener opener);
    [[nodiscard]] static std::unique_ptr<TVekDatabase> OpenDataFile(std::wstring_view logicalName);

    CVekFileGrid(std::wstring_view dataFile, IVekControlOwner* owner, const CVekFileLogicalCompare& compare);
    CVekFileGrid(std::wstring_view dataFile, CVekComboBoxBase* combo, const CVekFileLogicalCompare& compare);
    ~CVekFileGrid() override;

    // Before Create only (0 afterwards): a column of a field; no caption
    // gives "Field N" with the field's number from 1.
    int32_t AddColumn(const std::string* caption, int32_t field, int32_t width);
    bool Create(uint32_t style, const Gfx::Rect& rect, const GridStyleSet& styles, bool horizontalBar,
        bool verticalBar, bool captionRow, int32_t fixedColumns, Ui::WindowHandle parent, uint32_t id, bool wrap);
    // Selection colours replace the inverted current row.
    void SetSelectionColors(uint32_t text, uint32_t back);

    // The record at the current row; -1 when there is none.
    [[nodiscard]] int64_t GetCurRecord();
    // The record of a row; -1 beyond the rows.
    [[nodiscard]] int64_t RecordOfRow(uint32_t row);
    // Makes row current when it exists, repaints, tells the owner.
    void SetCurrent(uint32_t row);
    // Makes the record's row current (row 0 when it is not in the grid) and
    // brings it into view.
    void SetCurRecord(uint32_t record);
    // Makes the first record whose key field (below 64) begins with text
    // current; row 0 when none does.
    void FindRecord(uint32_t keyField, std::wstring_view text);
    void EnsureVisible(uint32_t row);
    // Paints now; with onlyIfNeverDrawn nothing happens once it has drawn.
    void DrawCells(bool onlyIfNeverDrawn);

    [[nodiscard]] uint32_t GetCurrentRow() const { return m_current; }
    [[nodiscard]] uint32_t GetTopRow() const { return m_top; }
    [[nodiscard]] uint32_t GetRowCount() const { return m_rowCount; }
    [[nodiscard]] int32_t GetVisibleRows() const { return m_visibleRows; }
    [[nodiscard]] int32_t GetFirstScrolledColumn() const { return m_firstScrolled; }
    [[nodiscard]] const std::vector<ColumnType>& GetColumns() const { return m_columns; }
    [[nodiscard]] const std::wstring& GetDataFileName() const { return m_dataFile; }
    [[nodiscard]] int32_t GetRowHeight() const { return m_rowHeight; }
    [[nodiscard]] int32_t GetCaptionHeight() const { return m_captionShown ? m_captionHeight : 0; }
    [[nodiscard]] bool HasDrawn() const { return m_drawnOnce; }
    [[nodiscard]] const CFontStyle* GetGridFont() const { return m_font.get(); }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnSize(Gfx::Size size) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnStylusMove(Gfx::Point point, bool down) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override;
    void OnKillFocus(Ui::WindowHandle next) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    void Layout(int32_t width, int32_t height);
    void OnVerticalScroll(uint16_t request, int32_t position);
    void OnHorizontalScroll(uint16_t request, int32_t position);
    void UpdateScrollPos();
    void Repaint();
    void RepaintParent();
    void CloseComboDropDown();
    void Notify(uint32_t code);
    [[nodiscard]] bool IsIdentity() const;
    [[nodiscard]] const GridCellStyle* CellLook(uint32_t record, size_t column) const;
    // The columns in display order as they stand now: fixed first, then
    // from the first scrolled one.
    [[nodiscard]] std::vector<size_t> ShownColumns() const;
    // The texts of the visible rows' cells (for painting and the dump).
    struct RowTexts {
        uint32_t Row = 0;
        int64_t Record = -1;
        std::vector<std::string> Cells;
    };
    [[nodiscard]] std::vector<RowTexts> ReadVisibleRows() const;

    IVekControlOwner* m_owner = nullptr;
    CVekComboBoxBase* m_combo = nullptr;
    std::wstring m_dataFile;
    std::unique_ptr<CVekFileIndex> m_index;
    uint32_t m_current = 0;
    uint32_t m_top = 0;
    int32_t m_firstScrolled = 0;
    std::vector<ColumnType> m_columns;
    int32_t m_totalWidth = 0;
    int32_t m_fixedColumns = 0;
    bool m_cellsByRecord = false;
    std::vector<std::unique_ptr<GridCellStyle>> m_captionLooks;
    std::vector<std::unique_ptr<GridCellStyle>> m_cellLooks;
    std::optional<uint32_t> m_gridLineColor;
    std::unique_ptr<CFontStyle> m_font;
    bool m_dragging = false;
    int32_t m_dragColumn = 0;
    int32_t m_dragStartX = 0;
    int32_t m_dragX = 0;
    bool m_selectionColors = false;
    uint32_t m_selectionText = 0;
    uint32_t m_selectionBack = 0;
    bool m_drawnOnce = false;
    int32_t m_visibleRows = -1; // -1 until laid out
    uint32_t m_rowCount = 0;
    bool m_captionShown = false;
    bool m_wrap = false;
    int32_t m_captionHeight = 0;
    int32_t m_rowHeight = 1;
    std::unique_ptr<Ui::ScrollBar> m_horizontalBar;
    std::unique_ptr<Ui::ScrollBar> m_verticalBar;
    bool m_verticalBarShown = false;
};
