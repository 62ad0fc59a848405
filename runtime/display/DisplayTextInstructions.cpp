/*
 * Carries out the text instructions on the current screen. MT and ST read their arguments in
 * repeating groups and fill the message object at each group's position. BT builds its moving-text
 * control before a new screen object is linked around it. MB shows the host's message box and can
 * store the pressed button's identifier in a variable. LH and LF rewrite the screen's list
 * decoration. Objects are marked for deferred showing rather than shown here.
 */
#include "display/DisplayTextInstructions.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScrObjMessage.h"
#include "display/PictureSource.h"
#include "display/TVekScrObjMovingText.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace {

IVekScreenHost& Host()
{
    IVekScreenHost* host = GetScreenHost();
    if (host == nullptr)
        throw TException();
    return *host;
}

struct Layout {
    int32_t Mode = CVekStaticText::kFirstLineThenRest;
    int32_t Horizontal = 0;
    int32_t Vertical = 0;
};

// Reads up to three layout letters, and a shorter text keeps the defaults for the letters it
// lacks: "NCB" gives word wrap, horizontal 1 and vertical 2, while "O" gives a single line at
// horizontal 0 and vertical 0.
Layout ReadLayout(std::string_view letters)
{
    Layout layout;
    if (!letters.empty())
        layout.Mode = letters[0] == 'N' ? CVekStaticText::kWordWrap
            : letters[0] == 'O'         ? CVekStaticText::kSingleLine
                                        : CVekStaticText::kFirstLineThenRest;
    if (letters.size() >= 2)
        layout.Horizontal = letters[1] == 'C' ? 1 : letters[1] == 'R' ? 2 : 0;
    if (letters.size() >= 3)
        layout.Vertical = letters[2] == 'B' ? 2 : letters[2] == 'C' ? 1 : 0;
    return layout;
}

} // namespace

// --- MT, ST ----------------------------------------------------------------------------

int32_t TVekFctDisplayStaticText::Display()
{
    // Only the code with 'T' in the low byte and 'S' above it, ST, reads nine-argument groups; any
    // other code, MT among them, reads groups of four.
    const bool nine = (GetCode() & 0xFF) == 'T' && (GetCode() >> 8) == 'S';
    const uint32_t group = nine ? 9 : 4;
    // Argument 0 belongs to no group, each group's arguments start at base + 1, and a group is
    // begun whenever its first argument exists: with 9 arguments, MT groups start at bases 0 and
    // 4.
    for (uint32_t base = 0; base + 1 < GetCount(); base += group)
        ShowGroup(base, nine);
    return 1;
}

void TVekFctDisplayStaticText::ShowGroup(uint32_t base, bool nine)
{
    const int32_t x = EvalX(base + 2);
    const int32_t y = EvalY(base + 1);
    // The text is the last argument of an MT group and the eighth of an ST group; the ninth of an
    // ST group holds the layout letters.
    const uint32_t textArg = base + (nine ? 8 : 4);
    TVekScreen& screen = GetScreen();
    // An empty text removes whatever stands at the position before any other argument of the group
    // is evaluated.
    if (ArgText(textArg).empty()) {
        screen.RemoveScreenObjectAt(x, y);
        return;
    }
    int32_t height = 0;
    int32_t width = 0;
    bool show = true;
    bool enable = true;
    TapAction action;
    // Passed to EvalTextStyle and kept until the method ends, so whatever it holds outlives every
    // use of style below.
    std::unique_ptr<CVekStyles::CTextStyle> inlineStyle;
    const CVekStyles::CTextStyle* style = nullptr;
    Layout layout;
    if (nine) {
        height = EvalHeight(base + 3);
        width = EvalWidth(base + 4);
        show = EvalShowFlag(base + 5);
        enable = EvalEnableFlag(base + 5);
        style = &EvalTextStyle(base + 6, inlineStyle);
        action = EvalTapAction(base + 7);
        if (HasArg(base + 9))
            layout = ReadLayout(ArgText(base + 9));
    } else {
        // An MT style is the letter N (table style 1), R (table style 2) or a number read as a
        // 16-bit unsigned argument.
        const std::string_view letter = ArgText(base + 3);
        const uint32_t number = letter == "N" ? 1 : letter == "R" ? 2 : GetArgUInt16(base + 3);
        style = &Host().GetStyles().GetTextStyle(number);
    }
    TVekScrObjMessage& message = TVekScrObjMessage::GetMessageObjectAt(screen, x, y);
    message.SetInstruction(nine ? "ST" : "MT");
    const std::wstring text = MultiByteToCString(ArgText(textArg), style->CodePage);
    message.SetTapAction(std::move(action));
    message.SetEnabled(enable);
    const Gfx::Rect rect{x, y, x + width, y + height};
    // A refused Create throws TException after the tap action and enabled flag have already been
    // set on the message object.
    if (!message.GetStaticText().Create(text, false, enable, rect, *style, layout.Mode, layout.Horizontal,
            layout.Vertical, Host().GetWindow(), message.GetId()))
        throw TException();
    message.SetDeferredShow(show);
}

// --- BT --------------------------------------------------------------------------------

int32_t TVekFctDisplayMovingText::Display()
{
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    const int32_t height = EvalHeight(3);
    // A band of zero height or width is refused with the index of the offending argument.
    if (height == 0)
        throw TXCeptInterpreterBadParam(3);
    const int32_t width = EvalWidth(4);
    if (width == 0)
        throw TXCeptInterpreterBadParam(4);
    const bool show = EvalShowFlag(5);
    const bool enable = EvalEnableFlag(5);
    std::unique_ptr<CVekStyles::CTextStyle> inlineStyle;
    const CVekStyles::CTextStyle& style = EvalTextStyle(6, inlineStyle);
    (void)EvalTapAction(7); // a band takes no taps, but a malformed action is refused
    int32_t direction = CVekMovingText::kLeft;
    // A missing direction argument counts as L; any letter outside L, R, U and D is refused as bad
    // argument 9.
    switch (GetArgLetterOr(9, 'L')) {
    case 'L': direction = CVekMovingText::kLeft; break;
    case 'R': direction = CVekMovingText::kRight; break;
    case 'U': direction = CVekMovingText::kUp; break;
    case 'D': direction = CVekMovingText::kDown; break;
    default: throw TXCeptInterpreterBadParam(9);
    }
    // Speeds above kMaxSpeed are clamped: 12 gives 5, and an absent speed gives 0.
    const auto speed = static_cast<int32_t>(std::min(GetArgUInt16Or(10, 0), kMaxSpeed));

    CVekMovingText::Sources sources;
    sources.Styles = &Host().GetStyles();
    sources.CodePage = GetScriptCodePage();
    // The tag's first field: a file, "#n" or an inline printer text (the tag cuts its own frames).
    sources.LoadPicture = [](std::string_view name) -> std::unique_ptr<CVekBitmap> {
        return LoadPictureSource(FrameCut::WholePicture, name);
    };
    // The band is made before the object, so a refused markup builds nothing
    // and leaves whatever stands at the position.
    auto control = std::make_unique<CVekMovingText>();
    const Gfx::Rect rect{x, y, x + width, y + height};
    if (!control->Create(ArgText(8), enable, rect, direction, speed, style, Host().GetWindow(), GetPositionId(x, y),
            sources))
        throw TException();
    // The screen takes ownership of the new object; the instruction letters and deferred show are
    // set only once it is linked.
    auto& object = GetScreen().Link(std::make_unique<TVekScrObjMovingText>(GetScreen(), x, y, std::move(control)));
    object.SetInstruction("BT");
    object.SetDeferredShow(show);
    return 1;
}

// --- MB --------------------------------------------------------------------------------

int32_t TVekFctDisplayMessageBox::ButtonIdentifier(uint32_t buttonStyle, int index)
{
    // IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7.
    static constexpr std::array<std::array<int32_t, 3>, 6> kButtons{{
        {1, 0, 0}, {1, 2, 0}, {3, 4, 5}, {6, 7, 2}, {6, 7, 0}, {4, 2, 0},
    }};
    // A style outside the table or an index outside 1 to 3 yields 0; style 3 with index 2 reads
    // row {6, 7, 2} and gives 7.
    if (buttonStyle >= kButtons.size() || index < 1 || index > 3)
        return 0;
    return kButtons[buttonStyle][static_cast<size_t>(index - 1)];
}

int32_t TVekFctDisplayMessageBox::Display()
{
    uint32_t icon = 0;
    switch (ArgText(1).empty() ? '\0' : ArgText(1)[0]) {
    case 'Q': icon = 0x20; break;
    case 'E': icon = 0x10; break;
    case 'I': icon = 0x40; break;
    case 'W': icon = 0x30; break;
    default: throw TXCeptInterpreterBadParam(1);
    }
    uint32_t set = 0;
    try {
        set = GetArgUInt16(2);
    } catch (const TXCeptInterpreterBadParam&) {
        throw TException(); // not a number from 0 to 65535
    }
    // Entry 0 is unused so the set number indexes directly; set 3 picks button style 4.
    static constexpr uint32_t kStyles[] = {0, 0, 1, 4, 5, 3, 2}; // by set number 1 to 6
    if (set < 1 || set > 6)
        throw TXCeptInterpreterBadParam(2);
    const uint32_t buttons = kStyles[set];
    const std::wstring text = GetArgWide(3);
    const std::wstring caption = GetArgWide(4);
    const int answer = Host().ShowMessageBox(icon | buttons, caption, text);
    // A negative answer (no box) is stored unchanged; otherwise the 1-based button index becomes
    // an identifier, so set 4 gives style 5, and pressing its second button gives kButtons[5][1],
    // which is 2.
    const int32_t identifier = answer < 0 ? answer : ButtonIdentifier(buttons, answer);
    if (std::unique_ptr<TVekVariable> result = GetArgVariable(5, true))
        result->SetSigned(identifier);
    return 1;
}

// --- LH, LF ----------------------------------------------------------------------------

int32_t TVekFctDisplayListHeader::Display()
{
    std::vector<TVekListDecoration::Column>& columns = GetScreen().GetListDecoration().Columns;
    columns.clear();
    // Groups of three from argument 1 give a title and a width, and the step passes over each
    // group's third argument; with 7 arguments, columns start at 1 and 4.
    for (uint32_t i = 1; i < GetCount(); i += 3) {
        TVekListDecoration::Column column;
        column.Title = GetArgWide(i);
        column.Width = HasArg(i + 1) ? GetArgUIntOr(i + 1, 0) : 0;
        columns.push_back(std::move(column));
    }
    return 1;
}

int32_t TVekFctDisplayListFooter::Display()
{
    TVekListDecoration& decoration = GetScreen().GetListDecoration();
    std::unique_ptr<CVekStyles::CTextStyle> inlineStyle;
    const CVekStyles::CTextStyle& style =
        HasArg(2) ? EvalTextStyle(2, inlineStyle) : Host().GetStyles().GetTextStyle(9002);
    // A copy is stored, so the footer style does not depend on inlineStyle, which ends with this
    // method.
    decoration.FooterStyle = std::make_unique<CVekStyles::CTextStyle>(style);
    decoration.FooterText = GetArgWideString(1, L"");
    return 1;
}
