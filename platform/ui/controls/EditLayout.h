// EditLayout: how an edit control's text falls into lines and pixels.
//
// Built from the text, the font, the width to wrap to and the edit's
// options; answers the visual lines, the x position of each character
// boundary and the boundary nearest to a point. Line breaks in the text are
// "\r\n", "\n" or "\r"; they end a line and are not shown. With word wrap a
// paragraph wider than the width breaks after the last blank that fits
// (blanks stay at the end of their line), or between characters when a word
// alone is too wide, always keeping at least one character on a line.
// A password character replaces every shown character (indices do not move).
//
// A plain value of the edit that owns it; not shared between threads.
#pragma once

#include "platform/ui/gfx/Font.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ui {

struct EditLine {
    size_t Start = 0; // first character
    size_t End = 0;   // one past the last shown character (a line break is not shown)
    size_t Next = 0;  // where the following line starts (after the line break)
};

class EditLayout {
public:
    struct Options {
        bool MultiLine = false;
        bool WordWrap = false;     // multi-line only
        wchar_t PasswordChar = 0;  // 0: the text as it is
    };

    // width: the width to wrap to in pixels (ignored without word wrap).
    void Build(std::wstring_view text, const Gfx::Font& font, int32_t width, const Options& options);

    [[nodiscard]] const std::vector<EditLine>& GetLines() const { return m_lines; }
    [[nodiscard]] size_t GetLineCount() const { return m_lines.size(); }
    // The line that shows a character boundary: a boundary where a wrapped
    // line ends belongs to the line after it.
    [[nodiscard]] size_t LineOf(size_t index) const;
    // The x of a boundary from the start of its line, in pixels.
    [[nodiscard]] int32_t XOf(size_t index) const { return XAt(LineOf(index), index); }
    // The x of a boundary from the start of the given line (clamped to the line).
    [[nodiscard]] int32_t XAt(size_t line, size_t index) const;
    [[nodiscard]] int32_t GetLineWidth(size_t line) const;
    [[nodiscard]] int32_t GetWidestLine() const;
    // The boundary of the line nearest to x (x from the line's start).
    [[nodiscard]] size_t IndexAt(size_t line, int32_t x) const;
    // The text as shown (password characters in place).
    [[nodiscard]] std::wstring_view GetShownText() const { return m_shown; }

    // Whether a character is part of a line break.
    [[nodiscard]] static bool IsLineBreak(wchar_t character) { return character == L'\r' || character == L'\n'; }

private:
    void AddParagraph(const Gfx::Font& font, size_t start, size_t end, size_t next, int32_t width, bool wrap);
    void AddLine(const Gfx::Font& font, size_t start, size_t end, size_t next);

    std::wstring m_shown;
    std::vector<EditLine> m_lines;
    // Per line: the width up to and including each shown character.
    std::vector<std::vector<int32_t>> m_widths;
};

} // namespace Ui
