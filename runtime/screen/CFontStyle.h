// CFontStyle: the runtime's text font record.
//
// Made from a short description, "Face,size,flags" (for example
// "Tahoma,8,B"): the face name as it stands (it may be empty), the point
// size when the field is all digits (an empty field counts as digits; a size
// below 1 becomes 10), and flag letters anywhere in the third field: "B"
// bold (weight 700), "U" underline, "S" strike-out, "I" italic (upper case
// only; anything else is ignored, as are fields after the third). Parsing
// only sets: what a description does not name keeps its value (the
// defaults: "Tahoma", 10 points, weight 400, no style).
//
// The style owns the font made from its fields, -(size x 96 / 72) pixels
// high, and that font's metrics; it measures one-line texts, the part of a
// text that fits a width, and wraps texts into lines for the static text
// control and the message box.
//
// Complete once a constructor returns; changed only by Parse. Owned by its
// control, style table, status bar or message box; used on the
// user-interface thread (measuring is safe from any thread).
#pragma once

#include "foundation/TString.h"
#include "platform/ui/gfx/Font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CFontStyle {
public:
    static constexpr int32_t kDefaultSize = 10;
    static constexpr int32_t kNormalWeight = 400;
    static constexpr int32_t kBoldWeight = 700;

    // From a terminated description (null counts as empty).
    explicit CFontStyle(const char* description);
    // From a description slice.
    explicit CFontStyle(const TString& description);
    // Copies the fields and makes a new font from them (nothing is parsed).
    CFontStyle(const CFontStyle& other);
    CFontStyle& operator=(const CFontStyle&) = delete;
    virtual ~CFontStyle();

    // Reads a description into the fields, makes the font and reads its metrics.
    void Parse(const TString& description);

    // Width and height of a one-line text.
    [[nodiscard]] Gfx::Size GetTextExtent(std::wstring_view text) const;
    // The extent of the whole text and, in fit, how many leading characters
    // fit in maxWidth (cut back to the last break character when not all
    // fit); the width has half the average character width added.
    [[nodiscard]] Gfx::Size GetFitExtent(std::wstring_view text, int32_t maxWidth, int32_t& fit) const;
    // The text broken into lines joined by "\n": at line breaks, and between
    // words where a line would be wider than size.Width (on entry). On return
    // size is the wrapped block's. Every line holds at least one character,
    // however narrow the width.
    [[nodiscard]] std::wstring WrapText(std::wstring_view text, Gfx::Size& size) const;

    [[nodiscard]] const Gfx::TextMetrics& GetMetrics() const { return m_metrics; }
    [[nodiscard]] int32_t GetSize() const { return m_size; }
    [[nodiscard]] int32_t GetWeight() const { return m_weight; }
    [[nodiscard]] bool IsItalic() const { return m_italic != 0; }
    [[nodiscard]] bool IsUnderline() const { return m_underline != 0; }
    [[nodiscard]] bool IsStrikeOut() const { return m_strikeOut != 0; }
    [[nodiscard]] const std::wstring& GetFace() const { return m_face; }
    // The logical font the fields describe (for a window's font).
    [[nodiscard]] Gfx::FontDescription GetDescription() const;
    // Null only when the face's font file is missing.
    [[nodiscard]] const std::shared_ptr<const Gfx::Font>& GetFont() const { return m_font; }

protected:
    void CreateFont();

    Gfx::TextMetrics m_metrics;
    int32_t m_size = kDefaultSize;     // points
    int32_t m_weight = kNormalWeight;
    uint8_t m_italic = 0;
    uint8_t m_underline = 0;
    uint8_t m_strikeOut = 0;
    uint8_t m_spareStyle = 0;          // always 0; copied with the others
    std::wstring m_face = L"Tahoma";
    std::shared_ptr<const Gfx::Font> m_font;
};

// A font of those attributes, as a font record holds them: height (negative:
// the em height in pixels), weight (100..900), the three style flags and the
// face name, of which a record keeps 31 characters (a longer name is cut
// there). Null when no font can be made. Any thread.
[[nodiscard]] std::shared_ptr<const Gfx::Font> CreateFontByAttributes(
    int32_t height, int32_t weight, bool italic, bool underline, bool strikeOut, std::wstring_view face);
