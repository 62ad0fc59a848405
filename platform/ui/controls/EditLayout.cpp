// Lines and pixel positions of an edit control's text.
#include "platform/ui/controls/EditLayout.h"

#include <algorithm>

namespace Ui {

void EditLayout::Build(std::wstring_view text, const Gfx::Font& font, int32_t width, const Options& options)
{
    m_shown.assign(text);
    if (options.PasswordChar != 0) {
        for (wchar_t& character : m_shown) {
            if (!IsLineBreak(character) || !options.MultiLine)
                character = options.PasswordChar;
        }
    }
    m_lines.clear();
    m_widths.clear();
    if (!options.MultiLine) {
        AddLine(font, 0, m_shown.size(), m_shown.size());
        return;
    }
    const bool wrap = options.WordWrap;
    width = std::max(0, width);
    size_t start = 0;
    for (size_t i = 0; i <= m_shown.size(); ++i) {
        if (i == m_shown.size()) {
            AddParagraph(font, start, i, i, width, wrap);
            break;
        }
        if (!IsLineBreak(m_shown[i]))
            continue;
        const size_t next = (m_shown[i] == L'\r' && i + 1 < m_shown.size() && m_shown[i + 1] == L'\n') ? i + 2 : i + 1;
        AddParagraph(font, start, i, next, width, wrap);
        start = next;
        i = next - 1;
    }
}

// Splits one paragraph, the characters from start to end, into lines no wider than width; next is
// where the text after its line break starts, and only the paragraph's last line gets it.
void EditLayout::AddParagraph(const Gfx::Font& font, size_t start, size_t end, size_t next, int32_t width, bool wrap)
{
    // The loop stops when the rest fits. Example: "ab cd" where only "ab" fits (fit 2): rest[2] is
    // a blank at i == fit, so cut is 2, the blank skip moves it to 3, and the lines are "ab " and
    // "cd".
    while (wrap && start < end) {
        const std::wstring_view rest(m_shown.data() + start, end - start);
        const Gfx::TextExtent measured = font.GetTextExtentEx(rest, width);
        if (measured.Extent.Width <= width)
            break;
        // At least one character on every line, however narrow the width.
        const size_t fit = std::max<size_t>(1, static_cast<size_t>(measured.FitCount));
        size_t cut = 0;
        for (size_t i = fit; i > 0; --i) {
            if (rest[i - 1] == L' ' || (i < rest.size() && rest[i] == L' ' && i == fit)) {
                cut = i;
                break;
            }
        }
        // No blank inside the part that fits, so the word is split between characters at the fit
        // count.
        if (cut == 0)
            cut = fit;
        while (cut < rest.size() && rest[cut] == L' ')
            ++cut; // blanks stay at the end of the line they follow
        // Only blanks were left past the cut, so they stay on the last line even though it ends up
        // wider than width.
        if (cut >= rest.size())
            break;
        AddLine(font, start, start + cut, start + cut);
        start += cut;
    }
    AddLine(font, start, end, next);
}

void EditLayout::AddLine(const Gfx::Font& font, size_t start, size_t end, size_t next)
{
    // m_lines and m_widths are pushed together, so a line number indexes both.
    m_lines.push_back({start, end, next});
    std::vector<int32_t> widths;
    if (end > start)
        (void)font.GetTextExtentEx(std::wstring_view(m_shown.data() + start, end - start), -1, &widths);
    m_widths.push_back(std::move(widths));
}

size_t EditLayout::LineOf(size_t index) const
{
    // The last line that starts at or before the index.
    auto after = std::upper_bound(m_lines.begin(), m_lines.end(), index,
                                  [](size_t value, const EditLine& line) { return value < line.Start; });
    // Only an empty m_lines, before any Build, gets here, because every built layout's first line
    // starts at 0.
    if (after == m_lines.begin())
        return 0;
    return static_cast<size_t>(after - m_lines.begin()) - 1;
}

int32_t EditLayout::XAt(size_t line, size_t index) const
{
    if (line >= m_lines.size())
        return 0;
    const EditLine& span = m_lines[line];
    const size_t offset = std::clamp(index, span.Start, span.End) - span.Start;
    // Widths are cumulative: with widths {5, 11, 18}, the boundary two characters into the line is
    // at 11.
    return offset == 0 ? 0 : m_widths[line][offset - 1];
}

int32_t EditLayout::GetLineWidth(size_t line) const
{
    if (line >= m_widths.size() || m_widths[line].empty())
        return 0;
    // The last cumulative width is the width of the whole line.
    return m_widths[line].back();
}

int32_t EditLayout::GetWidestLine() const
{
    int32_t widest = 0;
    for (size_t line = 0; line < m_lines.size(); ++line)
        widest = std::max(widest, GetLineWidth(line));
    return widest;
}

size_t EditLayout::IndexAt(size_t line, int32_t x) const
{
    // A line past the end maps to the end of the shown text.
    if (line >= m_lines.size())
        return m_shown.size();
    const EditLine& span = m_lines[line];
    const std::vector<int32_t>& widths = m_widths[line];
    int32_t left = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // Past the middle of a character puts the boundary after it.
        if (x < (left + widths[i]) / 2 + ((left + widths[i]) % 2))
            return span.Start + i;
        left = widths[i];
    }
    return span.End;
}

} // namespace Ui
