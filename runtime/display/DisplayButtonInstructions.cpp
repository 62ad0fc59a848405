/*
 * Carries out the push-button, button-menu, check-box and radio-group display instructions. Each
 * Display evaluates its statement's arguments, links a new screen object into the current
 * TVekScreen, creates that object's native control on the screen host's window and returns 1.
 * Style arguments are resolved through the host's style table, either by number or by an inline
 * description, and the text style found there supplies the code page for the captions. Bad
 * arguments raise TXCeptInterpreterBadParam with their index or a plain TException, and visibility
 * is recorded through SetDeferredShow instead of being passed to Create.
 */
#include "display/DisplayButtonInstructions.h"

#include "display/IVekScreenHost.h"
#include "display/PictureSource.h"
#include "display/TVekScrObjButton.h"
#include "display/TVekScrObjCheckBox.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/ui/Display.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Splits on every ';' and keeps empty fields, so the result always has at least one element: ""
// gives {""}, "3;" gives {"3", ""} and "a;;b" gives three fields. The views point into text, so
// text must outlive them.
std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t end = text.find(';', start);
        // For the last field end is npos, and the substring runs to the end of text.
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// A field of decimal digits only (at most 9), else the default.
uint32_t DigitsFieldOr(const std::vector<std::string_view>& fields, size_t n, uint32_t defaultValue)
{
    // A field past the end of the split falls back to the default in the same way as a malformed
    // one.
    if (n >= fields.size())
        return defaultValue;
    const std::string_view field = fields[n];
    // Nine digits at most keep the value below 10^9, so the loop cannot overflow uint32_t:
    // "999999999" is accepted, while "1000000000", "12a" and "" all return the default.
    if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string_view::npos)
        return defaultValue;
    uint32_t value = 0;
    for (char c : field)
        value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}

// A push-button style argument: digits (or nothing) name a style of the
// table, anything else is an inline description after its first character.
// The exception of a description that does not parse stops the instruction.
CVekButtonStyleRef EvalPushButtonStyle(const TVekFctDisplayV3& function, uint32_t i)
{
    // Text that is empty or all digits is looked up by number. Empty text, or more than ten
    // digits, asks the table for style -1, and ten digits always fit stoll: "3" looks up style 3
    // and "12345678901" looks up -1.
    CVekStyles& styles = RequireScreenHost().GetStyles();
    const std::string_view text = function.ArgText(i);
    CVekStyles::CPushButtonStyle style;
    if (text.empty() || text.find_first_not_of("0123456789") == std::string_view::npos)
        style = styles.GetPushButtonStyle(text.empty() || text.size() > 10 ? -1 : std::stoll(std::string(text)));
    else
        style = CVekStyles::ParsePushButtonStyle(text, true);
    // The reference holds the address of the text style inside the host's table rather than a copy
    // of it.
    return CVekButtonStyleRef{&styles.GetTextStyle(style.TextStyle), style.FrameKind, style.FrameColor};
}

} // namespace

int32_t TVekFctDisplayPushButton::Display()
{
    const auto [x, y, height, width, show, enable] = EvalPlacement();
    TapAction action = EvalTapAction(7);
    // Any letter other than B, L or T leaves the caption right of the picture, and so does a
    // missing argument, which reads as 'R'.
    int32_t position = CVekButtonItem::kRight;
    switch (GetArgLetterOr(9, 'R')) {
    case 'B': position = CVekButtonItem::kBelow; break;
    case 'L': position = CVekButtonItem::kLeft; break;
    case 'T': position = CVekButtonItem::kAbove; break;
    default: break;
    }
    std::unique_ptr<CVekBitmap> picture = EvalPicture(10);
    const CVekButtonStyleRef style = EvalPushButtonStyle(*this, 6);
    // This check runs after the style has been evaluated, so a bad style raises its exception
    // before a missing caption is reported.
    if (!HasArg(8))
        throw TException(); // the caption is required
    // Without a text style, the caption is converted with code page -1.
    std::wstring caption = MultiByteToCString(ArgText(8), style.Text != nullptr ? style.Text->CodePage : -1);

    TVekScreen& screen = GetScreen();
    // The object is linked into the screen before its control is created, and the control gets the
    // object's id.
    auto& button = screen.Link(std::make_unique<TVekScrObjCeButton>(screen, x, y, std::move(action)));
    button.SetInstruction("PB");
    if (!button.GetControl().Create(enable, Gfx::Rect{x, y, x + width, y + height}, style, std::move(caption), position,
            std::move(picture), RequireScreenHost().GetWindow(), button.GetId()))
        throw TException();
    button.SetDeferredShow(show);
    return 1;
}

int32_t TVekFctDisplayButtonMenu::Display()
{
    const auto [x, y, height, width, show, enable] = EvalPlacement();
    const bool blocking = HasBMarker();
    // Width is checked before height, so a statement where both are 0 reports argument 4.
    if (width == 0)
        throw TXCeptInterpreterBadParam(4);
    if (height == 0)
        throw TXCeptInterpreterBadParam(3);
    const std::vector<std::string_view> columnFields = SplitFields(ArgText(8));
    const std::vector<std::string_view> rowFields = SplitFields(ArgText(9));
    CVekButtonMenu::Layout layout;
    // A count of 0 means computed below. The gaps default to 5 pixels across and 0 pixels down.
    uint32_t columns = DigitsFieldOr(columnFields, 0, 0);
    layout.HorizontalGap = DigitsFieldOr(columnFields, 1, 5);
    uint32_t rows = DigitsFieldOr(rowFields, 0, 0);
    layout.VerticalGap = DigitsFieldOr(rowFields, 1, 0);
    // Not a number below 65536: refused.
    uint32_t initial = HasArg(10) && !ArgText(10).empty() ? GetArgUInt16(10) : 1;
    // The item arguments come in triples from index 11 onward, so a count of 17 gives (17 - 11) /
    // 3 = 2 items, and the integer division drops any incomplete triple.
    const uint32_t count = (GetCount() - 11) / 3;
    // The screen's width over the menu's, not the reverse: a menu a third
    // as wide as the screen gets three columns.
    if (columns == 0 && rows == 0)
        columns = std::max(static_cast<uint32_t>(Ui::Display::GetScreenSize().Width) / static_cast<uint32_t>(width), 1u);
    // When one dimension is known, the other is the ceiling of count over it. On a 480-pixel
    // screen, a menu 200 pixels wide gets 480 / 200 = 2 columns, so 5 items take (5 + 2 - 1) / 2 =
    // 3 rows. A menu wider than the screen divides to 0 and is raised to 1 column.
    if (rows == 0)
        rows = (count + columns - 1) / columns;
    if (columns == 0)
        columns = (count + rows - 1) / rows;
    layout.Columns = columns;
    layout.Rows = rows;
    layout.Capacity = count;
    const CVekButtonStyleRef style = EvalPushButtonStyle(*this, 6);

    TVekScreen& screen = GetScreen();
    auto& menu = screen.Link(std::make_unique<TVekScrObjButtonMenu>(screen, x, y, blocking));
    menu.SetInstruction("BM");
    CVekButtonMenu& control = menu.GetControl();
    if (!control.Create(false, enable, Gfx::Rect{x, y, x + width, y + height}, style, layout,
            RequireScreenHost().GetWindow(), menu.GetId()))
        throw TException();
    menu.SetDeferredShow(show);
    TVekScrBlockObject::ArmInputHotKeys();
    // All captions share the code page of the style's text. The branch labels are always converted
    // with -1.
    const int32_t codePage = style.Text != nullptr ? style.Text->CodePage : -1;
    for (uint32_t k = 0; k < count; ++k) {
        std::wstring caption = MultiByteToCString(ArgText(11 + 3 * k), codePage);
        std::wstring action = MultiByteToCString(ArgText(13 + 3 * k), -1);
        const std::vector<std::string_view> look = SplitFields(ArgText(12 + 3 * k));
        // Going through uint8_t stops bytes above 127 from sign-extending into wchar_t. look[0]
        // always exists because SplitFields never returns an empty vector.
        const wchar_t letter = look[0].empty() ? L'B' : static_cast<wchar_t>(static_cast<uint8_t>(look[0][0]));
        std::unique_ptr<CVekBitmap> picture;
        if (look.size() > 1 && !look[1].empty()) {
            try {
                // A picture that fails to load leaves the item with no picture, while the item is
                // still added.
                picture = LoadPictureSource(FrameCut::CutFrame, look[1]);
            } catch (const TException&) {
                picture.reset(); // a picture never makes the menu fail
            }
        }
        (void)control.AddItem(std::move(caption), letter, std::move(picture), std::move(action));
    }
    // Past the count the first item; 0 wraps to the last slot.
    if (initial > count)
        initial = 1;
    // initial 3 gives index 2. initial 0 wraps to UINT32_MAX, which the next line turns into count
    // - 1, the last item.
    const uint32_t index = initial - 1;
    control.SetSelection(static_cast<int32_t>(index >= count ? count - 1 : index));
    menu.SetFocus();
    return 1;
}

namespace {

// A check-box or radio-button style argument: digits (or nothing) name a
// style of the table, anything else is an inline description after its
// first character; TXCeptInterpreterBadParam(i) when it does not parse.
CVekMarkStyleRef EvalMarkStyle(const TVekFctDisplayV3& function, uint32_t i, bool radio)
{
    // The table lookup works as for push buttons. Unlike there, a description that does not parse
    // becomes TXCeptInterpreterBadParam(i) instead of the plain TException.
    CVekStyles& styles = RequireScreenHost().GetStyles();
    const std::string_view text = function.ArgText(i);
    CVekStyles::CMarkStyle style;
    if (text.empty() || text.find_first_not_of("0123456789") == std::string_view::npos) {
        const int64_t number = text.empty() || text.size() > 10 ? -1 : std::stoll(std::string(text));
        style = radio ? styles.GetRadioButtonStyle(number) : styles.GetCheckBoxStyle(number);
    } else {
        try {
            style = radio ? CVekStyles::ParseRadioButtonStyle(text, true) : CVekStyles::ParseCheckBoxStyle(text, true);
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
    }
    // Only a BoxLeft of exactly 1 puts the box on the left. Any other value puts it on the other
    // side.
    return CVekMarkStyleRef{&styles.GetTextStyle(style.TextStyle), style.BoxLeft == 1, style.MarkCode, style.MarkSize,
        style.CheckColor};
}

} // namespace

int32_t TVekFctDisplayCheckBox::Display()
{
    // A missing variable is reported before any other argument is evaluated.
    std::unique_ptr<TVekVariable> variable = GetArgVariable(8, true);
    if (!variable)
        throw TXCeptInterpreterBadParam(8);
    std::string checked(HasArg(9) ? ArgText(9) : std::string_view());
    std::string unchecked(HasArg(10) ? ArgText(10) : std::string_view());
    // A missing or empty checked value falls back to "1", and an unchecked one falls back to "0".
    if (checked.empty())
        checked = "1";
    if (unchecked.empty())
        unchecked = "0";
    // The style is evaluated before placement here, so a bad style is reported ahead of placement
    // errors. The show and enable flags both come from argument 5.
    const CVekMarkStyleRef style = EvalMarkStyle(*this, 6, false);
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    int32_t height = EvalHeight(3);
    int32_t width = EvalWidth(4);
    const bool show = EvalShowFlag(5);
    const bool enable = EvalEnableFlag(5);
    (void)EvalTapAction(7);
    if (!HasArg(11))
        throw TException(); // the caption is required
    std::wstring caption = MultiByteToCString(ArgText(11), style.Text->CodePage);
    // Sizes the statement leaves out follow the caption in the style's font.
    const Gfx::Size text = style.Text->GetTextExtent(caption.empty() ? std::wstring_view(L"W") : caption);
    // A leftover size follows the caption's extent in the style's font. An empty caption is
    // measured as "W", so a zero height still gets the font's height.
    if (height == 0)
        height = text.Height;
    // For a text 60 wide and 20 high, with a height of 0, the height becomes 20 and the width 60 +
    // 30 = 90. With an empty caption the width is 1.5 × 20 = 30.
    if (width == 0)
        width = caption.empty() ? static_cast<int32_t>(1.5 * text.Height) : text.Width + static_cast<int32_t>(1.5 * height);

    TVekScreen& screen = GetScreen();
    // The object keeps the variable's name, the variable table and both values, not the evaluated
    // variable.
    auto& box = screen.Link(std::make_unique<TVekScrObjCheckBox>(screen, x, y, *m_variables, std::string(ArgText(8)),
        checked, unchecked));
    box.SetInstruction("KB");
    if (!box.GetControl().Create(std::move(caption), enable, Gfx::Rect{x, y, x + width, y + height}, style,
            RequireScreenHost().GetWindow(), box.GetId()))
        throw TException();
    box.SetDeferredShow(show);
    // The variable's current text is handed to the box only after its control exists.
    box.Apply(variable->GetText());
    return 1;
}

int32_t TVekFctDisplayRadioButton::Display()
{
    const auto [x, y, height, width, show, enable] = EvalPlacement();
    (void)EvalTapAction(7);
    // Height is checked before width, the reverse of BM.
    if (height == 0)
        throw TXCeptInterpreterBadParam(3);
    if (width == 0)
        throw TXCeptInterpreterBadParam(4);
    std::unique_ptr<TVekVariable> textVariable = GetArgVariable(8, true);
    std::unique_ptr<TVekVariable> numberVariable = GetArgVariable(9, true);
    // Either variable is enough. With neither, argument 8 is reported.
    if (!textVariable && !numberVariable)
        throw TXCeptInterpreterBadParam(8);
    const uint32_t initial = GetArgUInt16Or(10, 1);
    // Only 'V' makes the group vertical. Any other letter, and a missing argument, give
    // horizontal.
    const bool vertical = GetArgLetterOr(11, 'H') == 'V';
    const uint32_t perLineArgument = GetArgUInt16Or(12, 1);
    if (perLineArgument == 0)
        throw TXCeptInterpreterBadParam(12);
    const CVekMarkStyleRef style = EvalMarkStyle(*this, 6, true);

    // One button is made for each argument from index 13 onward.
    const uint32_t count = GetCount() - 13;
    const uint32_t perLine = std::min(count, perLineArgument);
    // For 5 buttons with 2 per line there are 2 slots per line and 3 lines. Horizontal gives 3
    // columns by 2 rows, and vertical gives 2 columns by 3 rows.
    const uint32_t lines = (count + perLine - 1) / perLine;
    // Horizontal: lines of cells across, perLine rows; vertical: perLine columns.
    const uint32_t columns = vertical ? perLine : lines;
    const uint32_t rows = vertical ? lines : perLine;
    // Cell sizes are truncated: a width of 100 over 3 columns gives cells of 33, and the last
    // pixel is unused.
    const int32_t cellWidth = width / static_cast<int32_t>(columns);
    const int32_t cellHeight = height / static_cast<int32_t>(rows);

    TVekScreen& screen = GetScreen();
    auto& group = screen.Link(std::make_unique<TVekScrObjCeRadioButtonCollection>(screen, x, y, *m_variables,
        textVariable ? std::string(ArgText(8)) : std::string(), numberVariable ? std::string(ArgText(9)) : std::string()));
    group.SetInstruction("RB");
    for (uint32_t i = 0; i < count; ++i) {
        // Horizontal fills each row across before moving down, and vertical fills each column down
        // before moving across. With 3 rows vertical, button 4 lands in column 1, row 1.
        const uint32_t column = vertical ? i / rows : i % columns;
        const uint32_t row = vertical ? i % rows : i / columns;
        const int32_t left = x + static_cast<int32_t>(column) * cellWidth;
        const int32_t top = y + static_cast<int32_t>(row) * cellHeight;
        const std::string_view text = ArgText(13 + i);
        auto button = std::make_unique<CVekCheckBox>();
        if (!button->CreateRadioButton(MultiByteToCString(text, style.Text->CodePage), false, enable,
                Gfx::Rect{left, top, left + cellWidth, top + cellHeight}, style, RequireScreenHost().GetWindow(),
                group.GetId()))
            throw TException();
        // Each button keeps its raw text, which FindText later compares with the text variable.
        group.AddButton(std::move(button), std::string(text));
    }
    // The selection counts from 1. An initial past the count selects 1. An initial of 0 looks up
    // the text variable's text, and falls back to 1 when nothing matches or when only a number
    // variable was given.
    size_t selected = initial > count ? 1 : initial;
    if (initial == 0) {
        selected = textVariable ? group.FindText(textVariable->GetText()) : 0;
        if (selected == 0)
            selected = 1;
    }
    group.Select(selected);
    group.SetDeferredShow(show);
    group.SetFocus();
    return 1;
}
