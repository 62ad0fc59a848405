// The runtime's text font record: parsing, font creation, measuring, wrapping.
#include "screen/CFontStyle.h"

#include "platform/Text.h"
#include "platform/ui/gfx/FontLibrary.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool IsWhiteSpace(wchar_t character)
{
    // WrapText uses this set to skip blanks after each line and to decide whether a line may be
    // cut with nothing on it.
    return character == L' ' || character == L'\t' || character == L'\r' || character == L'\n' ||
           character == L'\v' || character == L'\f';
}

// The index of the last break character among the first count characters, or npos.
size_t LastBreak(std::wstring_view text, size_t count, wchar_t breakChar)
{
    // substr clamps count to the text's size, and the prefix starts at 0, so the index found is
    // also valid in the whole text. For "ab cd" with count 4 and a blank break, the result is 2.
    const size_t at = text.substr(0, count).rfind(breakChar);
    return at;
}

} // namespace

CFontStyle::CFontStyle(const char* description)
{
    // strlen runs only on a non-null pointer, so null parses as an empty description.
    const size_t length = description ? std::strlen(description) : 0;
    Parse(TString(std::string_view(description ? description : "", length)));
}

CFontStyle::CFontStyle(const TString& description)
{
    Parse(description);
}

// m_metrics and m_font are not copied. CreateFont builds a new font and reads its metrics from the
// copied fields.
CFontStyle::CFontStyle(const CFontStyle& other)
    : m_size(other.m_size)
    , m_weight(other.m_weight)
    , m_italic(other.m_italic)
    , m_underline(other.m_underline)
    , m_strikeOut(other.m_strikeOut)
    , m_spareStyle(other.m_spareStyle)
    , m_face(other.m_face)
{
    CreateFont();
}

CFontStyle::~CFontStyle() = default;

void CFontStyle::Parse(const TString& description)
{
    // Fields at every ",", empty ones kept.
    std::vector<std::string_view> fields;
    const std::string_view text = description.View();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // An empty description still yields one empty field, so fields[0] always exists. ",,"
        // yields three empty fields.
        fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    m_face = Platform::AnsiToWide(fields[0]);
    if (fields.size() >= 2) {
        const std::string_view size = fields[1];
        // all_of is true for an empty field, so the value stays 0 and the check below sets the
        // default. A non-digit field leaves m_size as it was.
        if (std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // Digits beyond what a size can be count as a size too large to keep.
            int64_t value = 0;
            for (char digit : size) {
                value = value * 10 + (digit - '0');
                // For example, "99999999999" passes 2147483647, becomes 0 and then falls back to
                // kDefaultSize.
                if (value > std::numeric_limits<int32_t>::max()) {
                    value = 0;
                    break;
                }
            }
            m_size = static_cast<int32_t>(value);
        }
    }
    if (m_size < 1)
        m_size = kDefaultSize;
    if (fields.size() >= 3) {
        // Flags are only ever set, never cleared, so a later Parse that lacks "B" keeps an earlier
        // bold.
        for (char flag : fields[2]) {
            switch (flag) {
            case 'B':
                m_weight = kBoldWeight;
                break;
            case 'U':
                m_underline = 1;
                break;
            case 'S':
                m_strikeOut = 1;
                break;
            case 'I':
                m_italic = 1;
                break;
            default:
                break;
            }
        }
    }
    CreateFont();
}

Gfx::FontDescription CFontStyle::GetDescription() const
{
    Gfx::FontDescription description;
    // Truncated toward zero; computed wide so that no size overflows.
    const int64_t pixels = int64_t(m_size) * 96 / 72;
    description.Height = static_cast<int32_t>(-std::min<int64_t>(pixels, std::numeric_limits<int32_t>::max()));
    description.Weight = m_weight;
    description.Italic = m_italic != 0;
    description.Underline = m_underline != 0;
    description.StrikeOut = m_strikeOut != 0;
    description.Face = m_face;
    return description;
}

void CFontStyle::CreateFont()
{
    const Gfx::FontDescription description = GetDescription();
    m_font = CreateFontByAttributes(description.Height, description.Weight, description.Italic,
        description.Underline, description.StrikeOut, description.Face);
    // Without a font the metrics are zeroed, and every measuring method then returns empty sizes.
    m_metrics = m_font ? m_font->GetMetrics() : Gfx::TextMetrics{};
}

std::shared_ptr<const Gfx::Font> CreateFontByAttributes(
    int32_t height, int32_t weight, bool italic, bool underline, bool strikeOut, std::wstring_view face)
{
    constexpr size_t kFaceChars = 31; // a font record's face field, its zero included, is 32 wide
    Gfx::FontDescription description;
    description.Height = height;
    description.Weight = weight;
    description.Italic = italic;
    description.Underline = underline;
    description.StrikeOut = strikeOut;
    description.Face = std::wstring(face.substr(0, kFaceChars));
    auto created = Gfx::FontLibrary::CreateFont(description);
    // A failed creation gives null instead of an error, and callers test m_font before measuring.
    return created.Ok() ? created.Value() : nullptr;
}

Gfx::Size CFontStyle::GetTextExtent(std::wstring_view text) const
{
    return m_font ? m_font->GetTextExtent(text) : Gfx::Size{};
}

Gfx::Size CFontStyle::GetFitExtent(std::wstring_view text, int32_t maxWidth, int32_t& fit) const
{
    fit = 0;
    if (!m_font)
        return {};
    const Gfx::TextExtent measured = m_font->GetTextExtentEx(text, maxWidth);
    fit = measured.FitCount;
    // When not all the text fits, fit is cut back to the index of the last break character, so the
    // break itself starts the next part.
    if (static_cast<size_t>(fit) < text.size()) {
        const size_t at = LastBreak(text, static_cast<size_t>(fit), m_metrics.BreakChar);
        if (at != std::wstring_view::npos)
            fit = static_cast<int32_t>(at);
    }
    // The extent is the measured one; cutting fit back does not remeasure it.
    return {measured.Extent.Width + m_metrics.AveCharWidth / 2, measured.Extent.Height};
}

std::wstring CFontStyle::WrapText(std::wstring_view text, Gfx::Size& size) const
{
    std::wstring result;
    if (!m_font)
        return result;
    const int32_t maxWidth = size.Width;
    std::wstring_view remaining = text;
    int32_t lines = 0;
    // Only the part up to the first "\n" or "\r" is measured. fit can reach remaining.size() only
    // when no line break is left, and then the rest is appended whole.
    while (!remaining.empty()) {
        const size_t lineBreak = remaining.find_first_of(L"\n\r");
        ++lines;
        const std::wstring_view measuredPart = remaining.substr(0, lineBreak);
        const Gfx::TextExtent measured = m_font->GetTextExtentEx(measuredPart, maxWidth);
        size = measured.Extent;
        size_t fit = static_cast<size_t>(measured.FitCount);
        if (fit >= remaining.size()) {
            result += remaining;
            break;
        }
        bool broken = false;
        // When the fit ends exactly at a line break, the line is cut there instead of at a word
        // break.
        if (lineBreak == std::wstring_view::npos || fit != lineBreak) {
            const size_t at = LastBreak(remaining, fit, m_metrics.BreakChar);
            if (at != std::wstring_view::npos) {
                fit = at;
                broken = true;
            }
        }
        // A width narrower than the first character: that character alone,
        // so that every line takes something and the loop ends.
        if (fit == 0 && lineBreak != 0 && !(broken && IsWhiteSpace(remaining.front()))) {
            fit = 1;
            if (fit >= remaining.size()) {
                result += remaining;
                break;
            }
        }
        result += remaining.substr(0, fit);
        result += L'\n';
        if (lineBreak != std::wstring_view::npos && fit == lineBreak)
            ++fit;
        remaining.remove_prefix(fit);
        // This also removes further line breaks, so "a\n\nb" wraps as "a\nb" with no empty line
        // between.
        while (!remaining.empty() && IsWhiteSpace(remaining.front()))
            remaining.remove_prefix(1);
    }
    const int32_t lastWidth = size.Width;
    size.Width = lines > 1 ? maxWidth : lastWidth + m_metrics.AveCharWidth / 2;
    size.Height = size.Height * lines;
    return result;
}
