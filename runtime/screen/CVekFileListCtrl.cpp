/*
 * Wraps a CVekFileGrid in a bordered child window and, when asked, keeps a strip at the bottom of
 * the client area for a line of counters. Create cuts the footer out of the client rectangle,
 * reads the data file's record count once, and turns the template into elements with ParseFooter.
 * ParseFooter writes %R and %L into the text at that point and keeps %l and %r as live elements.
 * Each paint builds the footer text again from those elements and the grid's current row and
 * record, so the footer follows the grid without parsing the template again. Keys go to the grid
 * and hot keys to the main window.
 */
#include "screen/CVekFileListCtrl.h"

#include "screen/CFormBackground.h"
#include "screen/CVekInputShape.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <cstdio>

// The grid is built with the data file, owner and comparer here, but it has no window until Create
// runs.
CVekFileListCtrl::CVekFileListCtrl(std::wstring_view dataFile, IVekControlOwner* owner,
    const CVekFileLogicalCompare& compare)
    : m_grid(dataFile, owner, compare)
{
}

// The grid's window is destroyed explicitly before this window, while m_grid is still a live
// member; any failure from that call is ignored.
CVekFileListCtrl::~CVekFileListCtrl()
{
    (void)m_grid.Destroy();
    Destroy();
}

std::wstring CVekFileListCtrl::FormatCounter(int64_t value, int32_t width)
{
    char text[32];
    // The width is clamped to 0..9, so the buffer always holds the result: for example, value 3
    // and width 4 give "0003", width 0 gives "3", and -1 with width 4 gives "-001".
    std::snprintf(text, sizeof text, "%0*lld", std::clamp(width, 0, 9), static_cast<long long>(value));
    // The ASCII digits are widened one char at a time, so no locale conversion is involved.
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// For example, "Rec %4r of %R" with 12 records gives three elements: Text "Rec ", Record with
// width 4, and Text " of 12".
std::vector<CVekFileListCtrl::FooterElement> CVekFileListCtrl::ParseFooter(std::wstring_view footerTemplate,
    uint32_t recordCount, uint32_t rowCount)
{
    std::vector<FooterElement> elements;
    std::wstring text;
    // Runs of plain text are gathered in one buffer and pushed as a single Text element only when
    // a live counter follows or the template ends, so neighbouring texts never form two elements.
    auto flushText = [&] {
        if (!text.empty())
            elements.push_back({FooterElement::Kind::Text, std::move(text), 0});
        text.clear();
    };
    for (size_t at = 0; at < footerTemplate.size();) {
        const wchar_t c = footerTemplate[at];
        if (c != L'%') {
            text += c;
            ++at;
            continue;
        }
        size_t next = at + 1;
        int32_t width = 0;
        // Only one digit from 2 to 9 counts as a width. A "1" or "0" falls through to the letter
        // switch and is not recognised there.
        if (next < footerTemplate.size() && footerTemplate[next] >= L'2' && footerTemplate[next] <= L'9') {
            width = footerTemplate[next] - L'0';
            ++next;
        }
        // A "%" at the very end reads as the letter '\0' and is kept as a literal "%".
        const wchar_t letter = next < footerTemplate.size() ? footerTemplate[next] : L'\0';
        switch (letter) {
        case L'l':
            flushText();
            elements.push_back({FooterElement::Kind::Row, {}, width});
            at = next + 1;
            continue;
        case L'r':
            flushText();
            elements.push_back({FooterElement::Kind::Record, {}, width});
            at = next + 1;
            continue;
        case L'R':
            // %R and %L are fixed when the template is parsed, so later changes to the file or the
            // grid do not show in the footer.
            text += FormatCounter(recordCount, width);
            at = next + 1;
            continue;
        case L'L':
            text += FormatCounter(rowCount, width);
            at = next + 1;
            continue;
        case L'%':
            // "%%" gives one "%", but with a width, as in "%5%", the first "%" stays literal and
            // the scan goes on at "5", so the output is "%5%".
            if (width == 0) {
                text += L'%';
                at = next + 1;
                continue;
            }
            break;
        default:
            break;
        }
        // Not a placeholder: the "%" stays and the rest is read as text.
        text += L'%';
        // Only the "%" itself is consumed; the characters after it are scanned again as ordinary
        // text, so "%1r" comes out as "%1r".
        at += 1;
    }
    flushText();
    return elements;
}

bool CVekFileListCtrl::Create(bool enabled, const Gfx::Rect& rect, const GridStyleSet& styles,
    const CVekStyles::CTextStyle* footerLook, std::wstring_view footerTemplate, bool captionRow, bool footerShown,
    int32_t fixedColumns, bool horizontalBar, bool verticalBar, Ui::WindowHandle parent, uint32_t id)
{
    // No WS_VISIBLE flag is set, so the outer window is created without the visible style; the
    // inner grid below gets it.
    const uint32_t style = Ui::WS_CHILD | Ui::WS_BORDER | (enabled ? 0u : Ui::WS_DISABLED);
    if (!Ui::Window::Create({kClassName, style, rect, parent, id, L""}))
        return false;
    // The corner square is painted only where both scroll bars meet.
    m_corner = horizontalBar && verticalBar;
    Gfx::Rect gridRect = Ui::GetClientRect(GetHandle());
    m_footerShown = footerShown;
    if (footerShown) {
        std::unique_ptr<CVekStyles::CTextStyle> fallback;
        if (footerLook == nullptr) {
            fallback = std::make_unique<CVekStyles::CTextStyle>("Tahoma,10");
            footerLook = fallback.get();
        }
        // footerLook may point into fallback, which lives only until the end of this block, so the
        // cell style has to be built from it here.
        m_footerLook = std::make_unique<GridCellStyle>(*footerLook);
        uint32_t records = 0;
        // A file that cannot be opened, or that throws while it is counted, leaves %R at 0 instead
        // of failing creation.
        if (std::unique_ptr<TVekDatabase> file = CVekFileGrid::OpenDataFile(m_grid.GetDataFileName())) {
            try {
                records = file->GetRecordCount();
            } catch (const TException&) {
                records = 0;
            }
        }
        m_footer = ParseFooter(footerTemplate, records, m_grid.GetRowCount());
        // The footer is one text line tall plus a pixel. The grid keeps everything above it: for a
        // client height of 200 and a text height of 15, the footer spans rows 184 to 200.
        const int32_t height = m_footerLook->Text->GetMetrics().Height + 1;
        m_footerRect = {gridRect.Left, gridRect.Bottom - height, gridRect.Right, gridRect.Bottom};
        gridRect.Bottom = m_footerRect.Top;
    }
    const uint32_t gridStyle = Ui::WS_CHILD | Ui::WS_VISIBLE | (enabled ? 0u : Ui::WS_DISABLED);
    // The grid is a visible child of this window and has the same id.
    if (!m_grid.Create(gridStyle, gridRect, styles, horizontalBar, verticalBar, captionRow, fixedColumns, GetHandle(),
            id, false))
        return false;
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    return true;
}

std::wstring CVekFileListCtrl::GetFooterText() const
{
    std::wstring text;
    // The grid's row and record getters are called on a non-const grid, which is why const is cast
    // away.
    auto& grid = const_cast<CVekFileGrid&>(m_grid);
    for (const FooterElement& element : m_footer) {
        switch (element.ElementKind) {
        case FooterElement::Kind::Text: text += element.Text; break;
        // GetCurrentRow is widened before the +1 so the sum is done in 64 bits.
        case FooterElement::Kind::Row: text += FormatCounter(int64_t(grid.GetCurrentRow()) + 1, element.Width); break;
        case FooterElement::Kind::Record: text += FormatCounter(grid.GetCurRecord() + 1, element.Width); break;
        }
    }
    return text;
}

void CVekFileListCtrl::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    if (m_footerShown) {
        // The footer band is filled before the text is drawn, and the text is drawn transparently
        // over that fill.
        painter.FillRect(m_footerRect, m_footerLook->GetBackColor());
        painter.SetFont(m_footerLook->Text->GetFont());
        painter.SetTextColor(m_footerLook->GetTextColor());
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        Gfx::Rect text = m_footerRect;
        (void)painter.DrawText(GetFooterText(), text,
            Gfx::TextFormat::Right | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
    }
    if (m_corner) {
        constexpr uint32_t kScrollBarColour = 0xC8D0D4;
        // With a footer, the corner square sits just above it rather than at the bottom of the
        // client area.
        const int32_t bottom = m_footerShown ? m_footerRect.Top : client.Bottom;
        painter.FillRect({client.Right - kCorner, bottom - kCorner, client.Right, bottom}, kScrollBarColour);
    }
}

// The key is sent synchronously, so the grid has handled it before this returns.
void CVekFileListCtrl::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    (void)Platform::SendMessage(m_grid.GetHandle(), Ui::WM_KEYDOWN, virtualKey, keyParam);
}

void CVekFileListCtrl::OnChar(wchar_t character, intptr_t keyParam)
{
    (void)Platform::SendMessage(m_grid.GetHandle(), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

void CVekFileListCtrl::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

void CVekFileListCtrl::DescribeTo(Ui::DumpWriter& writer) const
{
    // The dump carries the footer only when it is shown, as its current text with live counters.
    if (m_footerShown)
        writer.TextField("footer", GetFooterText());
}
