#include "display/DisplayInputInstructions.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScrObjInputBox.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/ui/Display.h"

#include <algorithm>

namespace {

char FirstLetter(std::string_view text, char fallback)
{
    return text.empty() ? fallback : text.front();
}

} // namespace

// An input style argument: digits name a style of the input table (the
// table's default when it has none of that number), anything else is an
// inline description. The style's text style is looked up in the text table.
static CVekInputStyleRef EvalInputStyle(const TVekFctDisplayV3& function, uint32_t i, CVekStyles::CInputStyle& input)
{
    const std::string_view text = function.ArgText(i);
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    CVekStyles& styles = RequireScreenHost().GetStyles();
    if (text.empty() || digits) {
        input = styles.GetInputStyle(digits && text.size() <= 10 ? std::stoll(std::string(text)) : -1);
    } else {
        try {
            input = CVekStyles::ParseInputStyle(text, true);
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
    }
    return CVekInputStyleRef{&styles.GetTextStyle(input.TextStyle), input.FrameKind, input.FrameColor};
}

int32_t TVekFctDisplayBarcodeInput::Display()
{
    TVekInputBoxSettings settings;
    if (!GetArgVariable(8, true))
        throw TXCeptInterpreterBadParam(8);
    settings.Target = std::string(ArgText(8));
    settings.Sources = HasArg(10) && !ArgText(10).empty() ? static_cast<int32_t>(GetArgUInt16(10)) : 3;
    if ((settings.Sources & 3) == 0)
        throw TXCeptInterpreterBadParam(10);
    const char mode = FirstLetter(ArgText(11), 'a');
    settings.EditMode = (mode == 'N' || mode == 'n') ? CVekEditBox::kDigits
        : (mode == 'D' || mode == 'd')                ? CVekEditBox::kSignedNumber
                                                      : CVekEditBox::kAnyCharacter;
    settings.Password = mode == 'S' || mode == 's';
    settings.UpperCase = mode == 'S' || mode == 'A';
    settings.MinLength = HasArg(12) ? GetArgUInt16Or(12, 0) : 0;
    settings.MaxLength = HasArg(13) ? GetArgUInt16Or(13, 0) : 0;
    if (settings.MaxLength != 0 && settings.MaxLength < settings.MinLength)
        std::swap(settings.MinLength, settings.MaxLength);
    settings.Pattern = std::string(ArgText(14));
    settings.EndMode = HasArg(15) && !ArgText(15).empty() ? static_cast<int32_t>(GetArgUInt16Or(15, 2)) : 2;
    (void)ArgText(16); // reserved
    settings.HandOver = ArgText(17) == "Y";
    settings.KeepCaret = ArgText(19) == "Y";
    settings.ScannerInverse = ArgText(20) == "Y";
    (void)ArgText(21); // the soft input panel: the simulated terminal has none
    settings.MultiLine = ArgText(22) == "Y";
    settings.StartPosition = std::max<uint32_t>(HasArg(23) ? GetArgUInt16Or(23, 1) : 1, 1);
    settings.Count = HasArg(24) ? GetArgUInt16Or(24, 0) : 0;

    CVekStyles::CInputStyle input;
    const CVekInputStyleRef style = EvalInputStyle(*this, 6, input);
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    int32_t height = EvalHeight(3);
    int32_t width = EvalWidth(4);
    const bool shown = EvalShowFlag(5);
    const bool enabled = EvalEnableFlag(5);
    (void)EvalTapAction(7);

    if (HasArg(9))
        settings.InitialText = MultiByteToCString(ArgText(9), style.Text->CodePage);
    const char keyboard = FirstLetter(ArgText(18), '\0');
    settings.KeyboardMode = (keyboard == 'A' || keyboard == 'a') ? 1 : (keyboard == 'N' || keyboard == 'n') ? 0 : -1;
    if (HasArg(25)) {
        const std::string_view fill = ArgText(25);
        if (fill.size() != 2 || std::string_view("BZN").find(fill[0]) == std::string_view::npos ||
            std::string_view("LRN").find(fill[1]) == std::string_view::npos)
            throw TXCeptInterpreterBadParam(25);
        // "N" fills with nothing, whatever the alignment says.
        settings.FillCharacter = fill[0] == 'B' ? ' ' : fill[0] == 'Z' ? '0' : -1;
        settings.Alignment = settings.FillCharacter < 0 ? 0 : fill[1] == 'L' ? 1 : fill[1] == 'R' ? 2 : 0;
    }
    if (settings.HandOver && (settings.Sources & 2) != 0) {
        SetError(nullptr); // a field that hands scans on cannot read them itself
        return 1;
    }

    // A width or height of 0 follows the font.
    const Gfx::Size letter = style.Text->GetTextExtent(L"w");
    bool automaticWidth = false;
    if (width == 0) {
        width = static_cast<int32_t>(settings.MaxLength == 0 ? 80 : settings.MaxLength) * letter.Width;
        width = std::max(width, style.Text->GetMetrics().MaxCharWidth);
        const int32_t screenWidth = Ui::Display::GetScreenSize().Width;
        if (x + width > screenWidth)
            width = std::max(screenWidth - x, 1);
        automaticWidth = true;
    }
    if (height == 0)
        height = letter.Height;

    TVekScreen& screen = GetScreen();
    auto object = std::make_unique<TVekScrObjInputBox>(screen, x, y, *m_variables, std::move(settings));
    object->SetInstruction("BI");
    TVekScrObjInputBox& box = screen.Link(std::move(object));
    if (!box.Create(Gfx::Rect::FromSize(x, y, width, height), style, enabled, shown, automaticWidth)) {
        screen.RemoveScreenObject(box);
        throw TException();
    }
    box.SetFocus();
    return 1;
}
