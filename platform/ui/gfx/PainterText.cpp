// Painter: text. TextOut draws one line; DrawText lays text out in a
// rectangle (prefix marks, line breaks, word wrapping, ellipses, alignment)
// and draws each line with the same line routine.
#include "platform/ui/gfx/Painter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Gfx {

namespace {

constexpr std::wstring_view kEllipsis = L"...";

struct TextLine {
    std::wstring Text;
    int32_t Underlined = -1; // index of the character marked by "&", or -1
    int32_t Width = 0;
};

bool IsLineBreak(wchar_t character) { return character == L'\n' || character == L'\r'; }

// Removes "&" marks: "&x" underlines x, "&&" is one "&", a final "&" is dropped.
// Line breaks are kept so that a mark's index follows its character into its line.
std::wstring StripPrefixes(std::wstring_view text, std::vector<bool>& marked)
{
    std::wstring plain;
    marked.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            plain.push_back(text[i]);
            marked.push_back(false);
            continue;
        }
        if (i + 1 >= text.size())
            break;
        ++i;
        plain.push_back(text[i]);
        marked.push_back(text[i] != L'&');
    }
    return plain;
}

int32_t Measure(const Font& font, std::wstring_view text) { return font.GetTextExtent(text).Width; }

// Cuts a line to fit the width with "..." at its end. At a word boundary when
// asked and when one leaves a word on the line; otherwise by characters. When
// not even "..." fits, the line is the ellipsis alone (clipped when drawn).
void AddEllipsis(const Font& font, TextLine& line, int32_t maxWidth, bool atWord)
{
    if (line.Width <= maxWidth)
        return;
    std::vector<int32_t> widths;
    (void)font.GetTextExtentEx(line.Text, -1, &widths);
    const int32_t room = maxWidth - Measure(font, kEllipsis);
    size_t keep = 0;
    while (keep < line.Text.size() && widths[keep] <= room)
        ++keep;
    if (atWord) {
        size_t cut = keep;
        while (cut > 0 && line.Text[cut] != L' ' && line.Text[cut - 1] != L' ')
            --cut;
        while (cut > 0 && line.Text[cut - 1] == L' ')
            --cut;
        if (cut > 0)
            keep = cut;
    }
    line.Text = line.Text.substr(0, keep) + std::wstring(kEllipsis);
    if (line.Underlined >= static_cast<int32_t>(keep))
        line.Underlined = -1;
    line.Width = Measure(font, line.Text);
}

// Breaks one paragraph into lines no wider than maxWidth, between words. A
// word wider than the line stays whole unless breakWords is set, when it is
// cut between characters (at least one character per line).
void WrapParagraph(const Font& font, std::wstring_view text, std::vector<int32_t> marks, int32_t maxWidth,
                   bool breakWords, std::vector<TextLine>& lines)
{
    size_t start = 0;
    do {
        std::wstring_view rest = text.substr(start);
        // Characters that fit, measured only as far as the line reaches.
        size_t take = 0;
        for (int32_t width = 0; take < rest.size(); ++take) {
            width += font.GetGlyph(static_cast<char32_t>(rest[take])).Advance;
            if (width > maxWidth)
                break;
        }
        size_t next = take;
        if (take < rest.size()) {
            // Back up to the last blank within the fitting characters (or the one just after them).
            size_t blank = rest.substr(0, take + 1).find_last_of(L' ');
            if (blank != std::wstring_view::npos && blank > 0) {
                take = blank;
                next = blank;
            } else if (breakWords) {
                take = std::max<size_t>(take, 1);
                next = take;
            } else {
                const size_t wordEnd = rest.find(L' ');
                take = wordEnd == std::wstring_view::npos ? rest.size() : wordEnd;
                next = take;
            }
        }
        TextLine line;
        std::wstring_view kept = rest.substr(0, take);
        while (!kept.empty() && kept.back() == L' ')
            kept.remove_suffix(1);
        line.Text = std::wstring(kept);
        for (size_t i = 0; i < kept.size(); ++i)
            if (marks[start + i] != 0 && line.Underlined < 0)
                line.Underlined = static_cast<int32_t>(i);
        line.Width = Measure(font, line.Text);
        lines.push_back(std::move(line));
        start += next;
        while (start < text.size() && text[start] == L' ')
            ++start;
    } while (start < text.size());
}

} // namespace

Size Painter::GetTextExtent(std::wstring_view text) const
{
    const std::shared_ptr<const Font>& font = GetFont();
    return font ? font->GetTextExtent(text) : Size{};
}

void Painter::TextOut(Point point, std::wstring_view text)
{
    DrawTextLine(ToDevice(point), text, -1);
}

// One line at a device point (the cell's top-left corner): the opaque cell,
// the glyphs, then underline and strike-out, all clipped.
void Painter::DrawTextLine(Point device, std::wstring_view text, int32_t underlinedIndex)
{
    const Font* font = GetFont().get();
    if (font == nullptr || text.empty())
        return;
    const TextMetrics& metrics = font->GetMetrics();
    const int32_t width = font->GetTextExtent(text).Width;
    if (m_state.Mode == BackgroundMode::Opaque) {
        const Rect cell = Rect::FromSize(device.X, device.Y, width, metrics.Height).Intersect(m_state.Clip);
        m_surface.Fill(cell, m_state.BackgroundColor);
    }
    const uint32_t pixel = PixelFromColor(m_state.TextColor);
    const Rect& clip = m_state.Clip;
    const int32_t baseline = device.Y + metrics.Ascent;
    int32_t penX = device.X;
    int32_t underlineFrom = 0;
    int32_t underlineTo = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = font->GetGlyph(static_cast<char32_t>(text[i]));
        if (static_cast<int32_t>(i) == underlinedIndex) {
            underlineFrom = penX;
            underlineTo = penX + glyph.Advance;
        }
        const int32_t left = penX + glyph.OffsetX;
        const int32_t top = baseline + glyph.OffsetY;
        const Rect area = Rect::FromSize(left, top, glyph.Width, glyph.Height).Intersect(clip);
        for (int32_t y = area.Top; y < area.Bottom; ++y) {
            uint32_t* row = m_surface.Row(y);
            for (int32_t x = area.Left; x < area.Right; ++x)
                if (glyph.IsSet(x - left, y - top))
                    row[x] = pixel;
        }
        penX += glyph.Advance;
    }
    const int32_t thickness = font->GetLineThickness();
    const auto drawBar = [&](int32_t from, int32_t to, int32_t offset) {
        for (int32_t y = baseline + offset; y < baseline + offset + thickness; ++y)
            FillSpan(y, from, to, pixel);
    };
    if (font->GetDescription().Underline)
        drawBar(device.X, device.X + width, font->GetUnderlineOffset());
    else if (underlineTo > underlineFrom)
        drawBar(underlineFrom, underlineTo, font->GetUnderlineOffset());
    if (font->GetDescription().StrikeOut)
        drawBar(device.X, device.X + width, font->GetStrikeOutOffset());
}

int32_t Painter::DrawText(std::wstring_view text, Rect& requested, uint32_t format)
{
    Rect rect = ClampRect(requested);
    const Font* font = GetFont().get();
    if (font == nullptr)
        return 0;
    const TextMetrics& metrics = font->GetMetrics();
    const bool singleLine = (format & TextFormat::SingleLine) != 0;
    const int32_t lineHeight =
        metrics.Height + ((format & TextFormat::ExternalLeading) ? metrics.ExternalLeading : 0);

    std::vector<bool> markedFlags;
    std::wstring plain;
    if (format & TextFormat::NoPrefix) {
        plain = std::wstring(text);
        markedFlags.assign(plain.size(), false);
    } else {
        plain = StripPrefixes(text, markedFlags);
    }
    std::vector<int32_t> marks(markedFlags.begin(), markedFlags.end());

    // Paragraphs: the whole text on one line, or split at CR LF, LF and CR.
    std::vector<TextLine> lines;
    const int32_t maxWidth = rect.Width();
    size_t start = 0;
    while (start <= plain.size() && !plain.empty()) {
        size_t end = singleLine ? plain.size() : start;
        while (!singleLine && end < plain.size() && !IsLineBreak(plain[end]))
            ++end;
        std::wstring paragraph = plain.substr(start, end - start);
        std::vector<int32_t> paragraphMarks(marks.begin() + ptrdiff_t(start), marks.begin() + ptrdiff_t(end));
        if (singleLine) {
            // Line breaks inside a single line are left out.
            std::wstring kept;
            std::vector<int32_t> keptMarks;
            for (size_t i = 0; i < paragraph.size(); ++i)
                if (!IsLineBreak(paragraph[i])) {
                    kept.push_back(paragraph[i]);
                    keptMarks.push_back(paragraphMarks[i]);
                }
            paragraph = std::move(kept);
            paragraphMarks = std::move(keptMarks);
        }
        if ((format & TextFormat::WordBreak) && !singleLine && !paragraph.empty()) {
            WrapParagraph(*font, paragraph, paragraphMarks, maxWidth, (format & TextFormat::EditControl) != 0, lines);
        } else {
            TextLine line;
            line.Text = paragraph;
            for (size_t i = 0; i < paragraphMarks.size() && line.Underlined < 0; ++i)
                if (paragraphMarks[i] != 0)
                    line.Underlined = static_cast<int32_t>(i);
            line.Width = Measure(*font, line.Text);
            lines.push_back(std::move(line));
        }
        if (end >= plain.size())
            break;
        start = end + ((plain[end] == L'\r' && end + 1 < plain.size() && plain[end + 1] == L'\n') ? 2 : 1);
        if (start == plain.size()) {
            lines.push_back({}); // a break at the very end opens an empty last line
            break;
        }
    }

    if (format & (TextFormat::EndEllipsis | TextFormat::WordEllipsis))
        for (TextLine& line : lines)
            AddEllipsis(*font, line, maxWidth, (format & TextFormat::WordEllipsis) && !(format & TextFormat::EndEllipsis));

    // A multi-line edit control shows no partly visible last line (the first line always shows).
    if ((format & TextFormat::EditControl) && !(format & TextFormat::CalcRect)) {
        const size_t visible = std::max<size_t>(1, rect.Height() > 0 ? size_t(rect.Height() / lineHeight) : 0);
        if (lines.size() > visible)
            lines.resize(visible);
    }

    const int32_t textHeight = static_cast<int32_t>(lines.size()) * lineHeight;
    int32_t widest = 0;
    for (const TextLine& line : lines)
        widest = std::max(widest, line.Width);
    if (format & TextFormat::CalcRect) {
        requested.Right = ClampCoordinate(int64_t(rect.Left) + widest);
        requested.Bottom = ClampCoordinate(int64_t(rect.Top) + textHeight);
        requested.Left = rect.Left;
        requested.Top = rect.Top;
        return textHeight;
    }

    int32_t top = rect.Top;
    if (singleLine && (format & TextFormat::VCenter))
        top = rect.Top + (rect.Height() - lineHeight) / 2;
    else if (singleLine && (format & TextFormat::Bottom))
        top = rect.Bottom - lineHeight;

    Save();
    if (!(format & TextFormat::NoClip))
        IntersectClip(rect);
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        int32_t left = rect.Left;
        if (format & TextFormat::Center)
            left = rect.Left + (rect.Width() - line.Width) / 2;
        else if (format & TextFormat::Right)
            left = rect.Right - line.Width;
        DrawTextLine(ToDevice(Point{left, ClampCoordinate(int64_t(top) + int64_t(i) * lineHeight)}), line.Text,
                     line.Underlined);
    }
    Restore();
    // With vertical placement the answer is the offset from the rectangle's top to the text's bottom.
    if (singleLine && (format & (TextFormat::VCenter | TextFormat::Bottom)))
        return top - rect.Top + textHeight;
    return textHeight;
}

} // namespace Gfx
