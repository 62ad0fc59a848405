// The style tables: defaults, lookups, setters and the description grammars.
#include "screen/CVekStyles.h"

#include "screen/ColorText.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TString.h"

#include <string>
#include <vector>

namespace {

// Splits at every ';' and keeps empty fields: "a;;b" gives three fields, and an empty description
// gives one empty field, so fields[0] always exists.
std::vector<std::string_view> SplitFields(std::string_view spec)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t end = spec.find(';', start);
        fields.push_back(spec.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// Field n, or empty when the description has n fields or fewer.
std::string_view Field(const std::vector<std::string_view>& fields, size_t n)
{
    return n < fields.size() ? fields[n] : std::string_view();
}

int32_t StyleNumber(std::string_view field)
{
    // A field that ParseDigitsField does not read becomes -1, the "no style number" value.
    return ParseDigitsField(field).value_or(-1);
}

std::string_view SkipFirst(std::string_view spec, bool skipFirst)
{
    // Drops exactly one character, not a separator; for example, "X10;2" becomes "10;2".
    return skipFirst && !spec.empty() ? spec.substr(1) : spec;
}

// Push-button, radio-button and check-box descriptions: "C;" is not
// built, a leading "S;" is dropped.
std::string_view ButtonPrefix(std::string_view spec)
{
    // The "C;" test comes first, so "C;" throws even though "S;" would be stripped.
    if (spec.size() >= 2 && spec.substr(0, 2) == "C;")
        throw TXCeptInterpreterNotYetImplemented();
    if (spec.size() >= 2 && spec.substr(0, 2) == "S;")
        return spec.substr(2);
    return spec;
}

CVekStyles::CMarkStyle ParseMark(std::string_view spec, bool skipFirst, int32_t defaultMark)
{
    // The steps run in this order: the first character is dropped, then the button prefix is
    // handled, then the fields are split.
    const std::vector<std::string_view> fields = SplitFields(ButtonPrefix(SkipFirst(spec, skipFirst)));
    CVekStyles::CMarkStyle style;
    style.TextStyle = StyleNumber(Field(fields, 0));
    const std::optional<int32_t> mark = ParseDigitsField(Field(fields, 1));
    // A mark code that is missing, unreadable or outside 1..3 falls back to the caller's default
    // (1 for radio buttons, 3 for check boxes).
    style.MarkCode = mark && *mark >= 1 && *mark <= 3 ? *mark : defaultMark;
    const std::optional<int32_t> size = ParseDigitsField(Field(fields, 2));
    // A size that is missing or below 2 becomes 8.
    style.MarkSize = size && *size >= 2 ? *size : 8;
    const std::string_view side = Field(fields, 3);
    // Any side field not starting with 'L', including an empty one, gives 1.
    style.BoxLeft = !side.empty() && side[0] == 'L' ? 0 : 1;
    const std::string_view check = Field(fields, 4);
    // An empty field gives 0; otherwise ParseColorSpec decides, and it may refuse the field.
    style.CheckColor = check.empty() ? 0 : ParseColorSpec(check);
    return style;
}

std::unique_ptr<CVekStyles::CTextStyle> MakeTextStyle(std::string_view font, uint32_t text, uint32_t back)
{
    auto style = std::make_unique<CVekStyles::CTextStyle>(font);
    // Both colours are explicit, unlike the built-in text styles, which leave the back colour to
    // default.
    style->TextKind = CVekStyles::ColorKind::Explicit;
    style->TextColor = text;
    style->BackKind = CVekStyles::ColorKind::Explicit;
    style->BackColor = back;
    return style;
}

template <typename Record>
const Record& Lookup(const std::map<uint32_t, Record>& table, const Record& fallback, int64_t number)
{
    // Numbers outside the 32-bit range return the fallback without a lookup, so the -1 from
    // StyleNumber always resolves to the default record.
    if (number < 0 || number > 0xFFFFFFFF)
        return fallback;
    const auto it = table.find(static_cast<uint32_t>(number));
    return it == table.end() ? fallback : it->second;
}

} // namespace

CVekStyles::CTextStyle::CTextStyle(std::string_view font)
    : CFontStyle(TString(font))
{
}

CVekStyles::CVekStyles()
{
    // The style returned for any unknown text style number.
    m_defaultText = std::make_unique<CTextStyle>("Tahoma,10,B");
    static constexpr const char* kFonts[] = {"Tahoma,10,B", "Tahoma,8,B", "Tahoma,16", "Tahoma,18,B",
        "Tahoma,24,B", "Courier New,10", "Courier New,10,B", "Courier New,18,B"};
    // Each font takes two consecutive numbers, normal then reversed: kFirstBuiltInTextStyle is
    // Tahoma 10 bold, the next number is its reversed form, and the eight fonts fill 16 numbers.
    uint32_t number = kFirstBuiltInTextStyle;
    for (const char* font : kFonts) {
        auto normal = std::make_unique<CTextStyle>(font); // black on the form's colour
        auto reverse = std::make_unique<CTextStyle>(font);
        // The reversed form keeps the default text colour and gets an explicit back colour of 0.
        reverse->TextKind = ColorKind::Default;
        reverse->TextColor = kDefaultColorWord;
        reverse->BackKind = ColorKind::Explicit;
        reverse->BackColor = 0;
        m_text.emplace(number++, std::move(normal));
        m_text.emplace(number++, std::move(reverse));
    }
    // The defaults differ only in mark code: 1 for radio buttons, 2 for check boxes.
    m_defaultRadioButton.MarkCode = 1;
    m_defaultCheckBox.MarkCode = 2;
    m_defaultFileList.GridLineColor = 0xC0C0C0;
    m_defaultFileList.Spare = -1;
    // The -1 entries point each caption and cell at the default text style through the lookups.
    m_defaultFileList.CaptionStyles = {-1};
    m_defaultFileList.CellStyles = {-1};
    // Unknown icon keys get this record, built with key 0; keys 64, 32, 48 and 16 get their own
    // records, coloured by IconColor.
    m_defaultMessageBox = MakeMessageBoxStyle(0, -1, -1, -1, nullptr);
    for (uint32_t key : {64u, 32u, 48u, 16u})
        m_messageBox.emplace(key, MakeMessageBoxStyle(key, -1, -1, -1, nullptr));
}

CVekStyles::~CVekStyles() = default;

const CVekStyles::CTextStyle& CVekStyles::GetTextStyle(int64_t number) const
{
    // The same range check as Lookup, done here by hand because this table holds pointers that
    // must be dereferenced.
    if (number < 0 || number > 0xFFFFFFFF)
        return *m_defaultText;
    const auto it = m_text.find(static_cast<uint32_t>(number));
    return it == m_text.end() ? *m_defaultText : *it->second;
}

const CVekStyles::CInputStyle& CVekStyles::GetInputStyle(int64_t number) const
{
    return Lookup(m_input, m_defaultInput, number);
}

const CVekStyles::CPushButtonStyle& CVekStyles::GetPushButtonStyle(int64_t number) const
{
    return Lookup(m_pushButton, m_defaultPushButton, number);
}

const CVekStyles::CMarkStyle& CVekStyles::GetRadioButtonStyle(int64_t number) const
{
    return Lookup(m_radioButton, m_defaultRadioButton, number);
}

const CVekStyles::CMarkStyle& CVekStyles::GetCheckBoxStyle(int64_t number) const
{
    return Lookup(m_checkBox, m_defaultCheckBox, number);
}

const CVekStyles::CListStyle& CVekStyles::GetComboBoxStyle(int64_t number) const
{
    return Lookup(m_comboBox, m_defaultComboBox, number);
}

const CVekStyles::CListStyle& CVekStyles::GetListBoxStyle(int64_t number) const
{
    return Lookup(m_listBox, m_defaultListBox, number);
}

const CVekStyles::CFileListStyle& CVekStyles::GetFileListStyle(int64_t number) const
{
    return Lookup(m_fileList, m_defaultFileList, number);
}

const CVekStyles::CMessageBoxStyle& CVekStyles::GetMessageBoxStyle(uint32_t iconKey) const
{
    const auto it = m_messageBox.find(iconKey);
    // For example, key 0 uses the default record, whose own caption and button backgrounds are
    // 0x808080 from IconColor's default case.
    return it == m_messageBox.end() ? *m_defaultMessageBox : *it->second;
}

bool CVekStyles::HasStyle(Kind kind, uint32_t number) const
{
    switch (kind) {
    // Only the eight numbered tables are covered; message box styles are looked up by icon key
    // instead.
    case Kind::Text: return m_text.contains(number);
    case Kind::Input: return m_input.contains(number);
    case Kind::PushButton: return m_pushButton.contains(number);
    case Kind::RadioButton: return m_radioButton.contains(number);
    case Kind::CheckBox: return m_checkBox.contains(number);
    case Kind::ComboBox: return m_comboBox.contains(number);
    case Kind::ListBox: return m_listBox.contains(number);
    case Kind::FileList: return m_fileList.contains(number);
    }
    // Reached only for a Kind value outside the listed enumerators.
    return false;
}

std::string_view CVekStyles::TrimDescription(std::string_view spec)
{
    size_t start = 0;
    // Leading spaces and '0' characters are dropped but only trailing spaces: "  0012;5 " becomes
    // "12;5", and "0" becomes empty, which SetStyle treats as a deletion.
    while (start < spec.size() && (spec[start] == ' ' || spec[start] == '0'))
        ++start;
    size_t end = spec.size();
    while (end > start && spec[end - 1] == ' ')
        --end;
    return spec.substr(start, end - start);
}

namespace {

// Parses into a record (throwing before anything changes), then replaces
// or, for an empty description, deletes the number's record.
template <typename Record, typename Parse>
void Replace(std::map<uint32_t, Record>& table, uint32_t number, std::string_view spec, Parse parse)
{
    // Parsing happens before the erase, so a throwing parse leaves the old record in place.
    std::optional<Record> parsed;
    if (!spec.empty())
        parsed.emplace(parse(spec));
    // The record is erased first because emplace would not overwrite an existing key.
    table.erase(number);
    if (parsed)
        table.emplace(number, std::move(*parsed));
}

} // namespace

void CVekStyles::SetStyle(Kind kind, uint32_t number, std::string_view description)
{
    // A description that is empty after trimming deletes the number's style.
    const std::string_view spec = TrimDescription(description);
    switch (kind) {
    case Kind::Text:
        // skipFirst is false, so the trimmed description is parsed from its first character.
        Replace(m_text, number, spec, [](std::string_view s) { return ParseTextStyle(s, false); });
        break;
    case Kind::Input:
        Replace(m_input, number, spec, [](std::string_view s) { return ParseInputStyle(s, false); });
        break;
    case Kind::PushButton:
        Replace(m_pushButton, number, spec, [](std::string_view s) { return ParsePushButtonStyle(s, false); });
        break;
    case Kind::RadioButton:
        Replace(m_radioButton, number, spec, [](std::string_view s) { return ParseRadioButtonStyle(s, false); });
        break;
    case Kind::CheckBox:
        Replace(m_checkBox, number, spec, [](std::string_view s) { return ParseCheckBoxStyle(s, false); });
        break;
    case Kind::ComboBox:
        Replace(m_comboBox, number, spec, [](std::string_view s) { return ParseListStyle(s, false); });
        break;
    case Kind::ListBox:
        Replace(m_listBox, number, spec, [](std::string_view s) { return ParseListStyle(s, false); });
        break;
    case Kind::FileList:
        Replace(m_fileList, number, spec, [](std::string_view s) { return ParseFileListStyle(s, false); });
        break;
    }
}

void CVekStyles::SetMessageBoxStyle(uint32_t iconKey, std::string_view description, std::unique_ptr<Gfx::Dib> icon)
{
    // The record is replaced even for an empty description: every field is then -1, so all three
    // text styles are the record's own.
    std::unique_ptr<CMessageBoxStyle> style =
        ParseMessageBoxStyle(TrimDescription(description), iconKey, std::move(icon));
    // Marks records set here, as opposed to the ones the constructor builds.
    style->Defined = true;
    m_messageBox[iconKey] = std::move(style);
}

void CVekStyles::ParseColor(std::string_view field, ColorKind& kind, uint32_t& colour)
{
    // A leading 'T' makes the colour transparent and leaves the colour value untouched.
    if (!field.empty() && field[0] == 'T') {
        kind = ColorKind::Transparent;
        return;
    }
    colour = ParseColorSpec(field);
    kind = ColorKind::Explicit;
}

std::unique_ptr<CVekStyles::CTextStyle> CVekStyles::ParseTextStyle(std::string_view spec, bool skipFirst)
{
    const std::vector<std::string_view> fields = SplitFields(SkipFirst(spec, skipFirst));
    // Colours and code page are read before the font is made, so a refused
    // field costs no font.
    ColorKind textKind = ColorKind::Explicit;
    uint32_t textColour = 0;
    ColorKind backKind = ColorKind::Default;
    uint32_t backColour = kDefaultColorWord;
    int32_t codePage = -1;
    // An empty text field keeps explicit black; an empty back field keeps the default kind with
    // kDefaultColorWord.
    if (!Field(fields, 1).empty())
        ParseColor(Field(fields, 1), textKind, textColour);
    if (!Field(fields, 2).empty())
        ParseColor(Field(fields, 2), backKind, backColour);
    if (const std::string_view page = Field(fields, 3); !page.empty()) {
        const std::optional<int32_t> number = ParseDigitsField(page);
        // A code page that is not digits throws before any font is made.
        if (!number)
            throw TException();
        codePage = *number;
    }
    // fields[0] always exists because SplitFields returns at least one field.
    auto style = std::make_unique<CTextStyle>(fields[0]);
    style->TextKind = textKind;
    style->TextColor = textColour;
    style->BackKind = backKind;
    style->BackColor = backColour;
    style->CodePage = codePage;
    return style;
}

CVekStyles::CInputStyle CVekStyles::ParseInputStyle(std::string_view spec, bool skipFirst)
{
    const std::vector<std::string_view> fields = SplitFields(SkipFirst(spec, skipFirst));
    CInputStyle style;
    style.TextStyle = StyleNumber(Field(fields, 0));
    const std::optional<int32_t> frame = ParseDigitsField(Field(fields, 1));
    // Input frame kinds run from 1 to 5, defaulting to 2; push buttons allow 0 to 5 and default to
    // 1.
    style.FrameKind = frame && *frame >= 1 && *frame <= 5 ? *frame : 2;
    const std::string_view colour = Field(fields, 2);
    style.FrameColor = colour.empty() ? 0 : ParseColorSpec(colour);
    return style;
}

CVekStyles::CPushButtonStyle CVekStyles::ParsePushButtonStyle(std::string_view spec, bool skipFirst)
{
    const std::vector<std::string_view> fields = SplitFields(ButtonPrefix(SkipFirst(spec, skipFirst)));
    CPushButtonStyle style;
    style.TextStyle = StyleNumber(Field(fields, 0));
    const std::optional<int32_t> frame = ParseDigitsField(Field(fields, 1));
    style.FrameKind = frame && *frame >= 0 && *frame <= 5 ? *frame : 1;
    const std::string_view colour = Field(fields, 2);
    style.FrameColor = colour.empty() ? 0 : ParseColorSpec(colour);
    return style;
}

CVekStyles::CMarkStyle CVekStyles::ParseRadioButtonStyle(std::string_view spec, bool skipFirst)
{
    return ParseMark(spec, skipFirst, 1);
}

CVekStyles::CMarkStyle CVekStyles::ParseCheckBoxStyle(std::string_view spec, bool skipFirst)
{
    return ParseMark(spec, skipFirst, 3);
}

CVekStyles::CListStyle CVekStyles::ParseListStyle(std::string_view spec, bool skipFirst)
{
    const std::vector<std::string_view> fields = SplitFields(SkipFirst(spec, skipFirst));
    CListStyle style;
    style.TextStyle = StyleNumber(Field(fields, 0));
    const std::string_view text = Field(fields, 1);
    const std::string_view back = Field(fields, 2);
    // Own selection colours are set only when both fields are given; a text field alone is still
    // parsed, so a malformed one throws.
    if (!text.empty() && !back.empty()) {
        style.OwnSelectionColors = true;
        style.SelectionText = ParseColorSpec(text);
        style.SelectionBack = ParseColorSpec(back);
    } else if (!text.empty()) {
        (void)ParseColorSpec(text); // refused when malformed, not used
    }
    return style;
}

CVekStyles::CFileListStyle CVekStyles::ParseFileListStyle(std::string_view spec, bool skipFirst)
{
    const std::vector<std::string_view> fields = SplitFields(SkipFirst(spec, skipFirst));
    CFileListStyle style;
    const std::string_view grid = Field(fields, 0);
    // An empty field gives 0xC0C0C0; a field starting with 'N' leaves the record's initial grid
    // colour.
    if (grid.empty())
        style.GridLineColor = 0xC0C0C0;
    else if (grid[0] != 'N')
        style.GridLineColor = ParseColorSpec(grid);
    const std::string_view order = Field(fields, 1);
    // 'V' gives 0 (fields come by column); anything else gives 1.
    style.CellsByRecord = !order.empty() && order[0] == 'V' ? 0 : 1;
    style.Spare = 0;
    style.CaptionStyles = {StyleNumber(Field(fields, 2))};
    style.CellStyles = {StyleNumber(Field(fields, 3))};
    // By column, even fields are skipped: "C0C0C0;V;1;2;3;4;5" keeps "4" from field 5 and skips 4
    // and 6, giving CellStyles {2, 4}. By record, every field from 4 on is appended.
    for (size_t n = 4; n < fields.size(); ++n) {
        // By column the fields come in pairs, of which the second counts.
        if (style.CellsByRecord == 0 && n % 2 == 0)
            continue;
        style.CellStyles.push_back(StyleNumber(fields[n]));
    }
    return style;
}

uint32_t CVekStyles::IconColor(uint32_t iconKey)
{
    switch (iconKey) {
    case 16: return 0x3E71B7;
    case 32: return 0x8B6B30;
    case 48: return 0x609B9F;
    default: return 0x808080;
    }
}

std::unique_ptr<CVekStyles::CMessageBoxStyle> CVekStyles::MakeMessageBoxStyle(uint32_t iconKey, int32_t caption,
    int32_t message, int32_t button, std::unique_ptr<Gfx::Dib> icon)
{
    auto style = std::make_unique<CMessageBoxStyle>();
    style->CaptionStyle = caption;
    style->MessageStyle = message;
    style->ButtonStyle = button;
    const uint32_t iconColour = IconColor(iconKey);
    // -1 means no style number, so the record gets its own text style; for example, key 16 gives a
    // white caption on 0x3E71B7.
    if (caption == -1)
        style->OwnCaption = MakeTextStyle("Tahoma,10,B", 0xFFFFFF, iconColour);
    if (message == -1)
        style->OwnMessage = MakeTextStyle("Tahoma,8", 0, 0xF0F0F0);
    if (button == -1)
        style->OwnButton = MakeTextStyle("Tahoma,8", 0xFFFFFF, iconColour);
    style->Icon = std::move(icon);
    return style;
}

std::unique_ptr<CVekStyles::CMessageBoxStyle> CVekStyles::ParseMessageBoxStyle(std::string_view spec,
    uint32_t iconKey, std::unique_ptr<Gfx::Dib> icon)
{
    const std::vector<std::string_view> fields = SplitFields(spec);
    // Fields 0 to 2 are the caption, message and button style numbers; a missing field becomes -1
    // and so gets its own text style.
    return MakeMessageBoxStyle(iconKey, StyleNumber(Field(fields, 0)), StyleNumber(Field(fields, 1)),
        StyleNumber(Field(fields, 2)), std::move(icon));
}
