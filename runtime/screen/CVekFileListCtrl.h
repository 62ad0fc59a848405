// CVekFileListCtrl: a bordered window round a file grid (CVekFileGrid) and,
// below it, an optional footer line of record counters, right-aligned. It
// hands its keys to the grid and leaves the records to it.
//
// The footer comes from a template with placeholders:
//   %l  the current row + 1        %r  the current record + 1 (0: none)
//   %R  the file's records         %L  the grid's rows (taken at creation)
//   %%  "%"
// A digit 2 to 9 between "%" and the letter pads the number with zeros to
// that many digits ("%4r" shows 0003). Anything else after "%" leaves the
// "%" as it stands and the rest is plain text. Numbers are formatted by
// fixed formats only: no part of the template ever reaches a formatting
// function.
//
// Owned by its file list screen object, which builds the grid (its columns
// first); user-interface thread.
#pragma once

#include "screen/CVekFileGrid.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CVekFileListCtrl : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekFileListCtrl";
    static constexpr int32_t kCorner = 16;

    struct FooterElement {
        enum class Kind : int32_t { Text = 0, Row = 1, Record = 2 };
        Kind ElementKind = Kind::Text;
        std::wstring Text;  // Kind::Text
        int32_t Width = 0;  // digits to pad a number to; 0: as it is
    };

    CVekFileListCtrl(std::wstring_view dataFile, IVekControlOwner* owner, const CVekFileLogicalCompare& compare);
    ~CVekFileListCtrl() override;

    // footerLook: the footer's text style (none: the built-in one).
    bool Create(bool enabled, const Gfx::Rect& rect, const GridStyleSet& styles,
        const CVekStyles::CTextStyle* footerLook, std::wstring_view footerTemplate, bool captionRow, bool footerShown,
        int32_t fixedColumns, bool horizontalBar, bool verticalBar, Ui::WindowHandle parent, uint32_t id);

    [[nodiscard]] CVekFileGrid& GetGrid() { return m_grid; }
    [[nodiscard]] const CVekFileGrid& GetGrid() const { return m_grid; }
    [[nodiscard]] bool IsFooterShown() const { return m_footerShown; }
    [[nodiscard]] const Gfx::Rect& GetFooterRect() const { return m_footerRect; }
    // The footer's text as it stands now.
    [[nodiscard]] std::wstring GetFooterText() const;

    // The elements of a template; recordCount and rowCount fill "%R" and "%L".
    [[nodiscard]] static std::vector<FooterElement> ParseFooter(std::wstring_view footerTemplate, uint32_t recordCount,
        uint32_t rowCount);
    // A counter as a footer shows it: at least width digits, zero-padded.
    [[nodiscard]] static std::wstring FormatCounter(int64_t value, int32_t width);

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    CVekFileGrid m_grid;
    bool m_footerShown = false;
    std::unique_ptr<GridCellStyle> m_footerLook;
    std::vector<FooterElement> m_footer;
    Gfx::Rect m_footerRect;
    bool m_corner = false;
};
