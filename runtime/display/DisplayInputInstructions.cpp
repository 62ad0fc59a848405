/*
 * Builds the fields of the BI, CI, DI, TI and SI instructions. Each Display reads and checks its
 * own arguments and resolves the style through EvalInputStyle and the position through
 * EvalFieldPlace. When the width or height is 0 it takes one from the font. It then links a screen
 * object to the screen, makes its control and gives it the focus. When the control cannot be made,
 * the object is removed from the screen and TException is thrown. CI, DI, TI and SI share that
 * last part through BuildField; BI does it inline.
 */
#include "display/DisplayInputInstructions.h"

#include "display/DisplayInputDevices.h"
#include "display/IVekScreenHost.h"
#include "display/TVekScrObjInputBox.h"
#include "display/TVekScrObjValueInput.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "foundation/TVekVariable.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/ui/Display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

char FirstLetter(std::string_view text, char fallback)
{
    // An empty argument gives the fallback. Otherwise only the first character counts, so
    // "Numbers" reads as 'N'.
    return text.empty() ? fallback : text.front();
}

} // namespace

namespace {

// The common arguments: line 1, column 2, height 3, width 4, the flags 5 and
// the tap action 7 (read, without effect on an input field).
struct FieldPlace {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    bool Shown = true;
    bool Enabled = true;
};

FieldPlace EvalFieldPlace(const TVekFctDisplayV3& function)
{
    FieldPlace place;
    place.X = function.EvalX(2);
    place.Y = function.EvalY(1);
    place.Height = function.EvalHeight(3);
    place.Width = function.EvalWidth(4);
    // Shown and Enabled both come from argument 5, read by two separate evaluators.
    place.Shown = function.EvalShowFlag(5);
    place.Enabled = function.EvalEnableFlag(5);
    (void)function.EvalTapAction(7);
    return place;
}

} // namespace

// An input style argument: digits name a style of the input table (the
// table's default when it has none of that number), anything else is an
// inline description. The style's text style is looked up in the text table.
static CVekInputStyleRef EvalInputStyle(const TVekFctDisplayV3& function, uint32_t i, CVekStyles::CInputStyle& input)
{
    const std::string_view text = function.ArgText(i);
    // Digits only and not empty: "12" counts, while "1a" and "" do not.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    CVekStyles& styles = RequireScreenHost().GetStyles();
    if (text.empty() || digits) {
        // Empty text asks for style -1. The limit of 10 digits keeps std::stoll inside a 64-bit
        // value; "0042" gives 42, and 11 or more digits fall back to -1.
        input = styles.GetInputStyle(digits && text.size() <= 10 ? std::stoll(std::string(text)) : -1);
    } else {
        try {
            // A description that does not parse is reported as a bad argument i, so the script
            // learns which argument was wrong.
            input = CVekStyles::ParseInputStyle(text, true);
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
    }
    // The reference holds the address of the table's text style, not a copy. Frame kind and colour
    // are taken from input, which the caller also keeps.
    return CVekInputStyleRef{&styles.GetTextStyle(input.TextStyle), input.FrameKind, input.FrameColor};
}

int32_t TVekFctDisplayBarcodeInput::Display()
{
    TVekInputBoxSettings settings;
    // Argument 8 must name a variable, or the instruction fails before anything is built.
    if (!GetArgVariable(8, true))
        throw TXCeptInterpreterBadParam(8);
    settings.Target = std::string(ArgText(8));
    // Sources defaults to 3. A value with neither of the two low bits set, such as 4 or 8, is
    // refused. The bit with value 2 is the one checked against HandOver below.
    settings.Sources = HasArg(10) && !ArgText(10).empty() ? static_cast<int32_t>(GetArgUInt16(10)) : 3;
    if ((settings.Sources & 3) == 0)
        throw TXCeptInterpreterBadParam(10);
    // The edit mode comes from the first letter of argument 11, with 'a' when absent. N/n means
    // digits and D/d a signed number. S/s also makes a password field. Only upper-case 'S' or 'A'
    // turns on upper case, so 's' gives a password field without it.
    const char mode = FirstLetter(ArgText(11), 'a');
    settings.EditMode = (mode == 'N' || mode == 'n') ? CVekEditBox::kDigits
        : (mode == 'D' || mode == 'd')                ? CVekEditBox::kSignedNumber
                                                      : CVekEditBox::kAnyCharacter;
    settings.Password = mode == 'S' || mode == 's';
    settings.UpperCase = mode == 'S' || mode == 'A';
    settings.MinLength = HasArg(12) ? GetArgUInt16Or(12, 0) : 0;
    settings.MaxLength = HasArg(13) ? GetArgUInt16Or(13, 0) : 0;
    // A maximum below the minimum swaps the two, so 12 and 4 become 4 and 12. A maximum of 0 is
    // left alone whatever the minimum is.
    if (settings.MaxLength != 0 && settings.MaxLength < settings.MinLength)
        std::swap(settings.MinLength, settings.MaxLength);
    settings.Pattern = std::string(ArgText(14));
    // End mode 2 is used both when argument 15 is absent or empty and when GetArgUInt16Or falls
    // back.
    settings.EndMode = HasArg(15) && !ArgText(15).empty() ? static_cast<int32_t>(GetArgUInt16Or(15, 2)) : 2;
    (void)ArgText(16); // reserved
    settings.HandOver = ArgText(17) == "Y";
    settings.KeepCaret = ArgText(19) == "Y";
    settings.ScannerInverse = ArgText(20) == "Y";
    settings.SoftInput = CVekSoftInputRequest::Parse(ArgText(21));
    settings.MultiLine = ArgText(22) == "Y";
    // The start position is at least 1, so 0 becomes 1.
    settings.StartPosition = std::max<uint32_t>(HasArg(23) ? GetArgUInt16Or(23, 1) : 1, 1);
    settings.Count = HasArg(24) ? GetArgUInt16Or(24, 0) : 0;

    CVekStyles::CInputStyle input;
    const CVekInputStyleRef style = EvalInputStyle(*this, 6, input);
    auto [x, y, height, width, shown, enabled] = EvalFieldPlace(*this);

    // The initial text is converted with the code page of the resolved text style, which is why
    // the style is evaluated before this step.
    if (HasArg(9))
        settings.InitialText = MultiByteToCString(ArgText(9), style.Text->CodePage);
    const char keyboard = FirstLetter(ArgText(18), '\0');
    // Keyboard mode: A/a gives 1, N/n gives 0, and any other letter or none gives -1.
    settings.KeyboardMode = (keyboard == 'A' || keyboard == 'a') ? 1 : (keyboard == 'N' || keyboard == 'n') ? 0 : -1;
    if (HasArg(25)) {
        const std::string_view fill = ArgText(25);
        // Argument 25 must be exactly two letters: the fill from B, Z or N, then the alignment
        // from L, R or N. "BR" gives a space fill with alignment 2, "ZL" a zero fill with
        // alignment 1, and "NR" no fill with alignment 0.
        if (fill.size() != 2 || std::string_view("BZN").find(fill[0]) == std::string_view::npos ||
            std::string_view("LRN").find(fill[1]) == std::string_view::npos)
            throw TXCeptInterpreterBadParam(25);
        // "N" fills with nothing, whatever the alignment says.
        settings.FillCharacter = fill[0] == 'B' ? ' ' : fill[0] == 'Z' ? '0' : -1;
        settings.Alignment = settings.FillCharacter < 0 ? 0 : fill[1] == 'L' ? 1 : fill[1] == 'R' ? 2 : 0;
    }
    // This runs after every argument has been checked, so a bad argument is still reported first.
    // The case itself returns without building a field.
    if (settings.HandOver && (settings.Sources & 2) != 0) {
        SetError(nullptr); // a field that hands scans on cannot read them itself
        return 1;
    }

    // A width or height of 0 follows the font.
    const Gfx::Size letter = style.Text->GetTextExtent(L"w");
    bool automaticWidth = false;
    if (width == 0) {
        // With no maximum length, 80 letters are assumed. At a 'w' width of 9 that is 720 pixels,
        // raised to at least one widest character. It is then clipped at the screen edge but never
        // below 1: x 700 on an 800-pixel screen leaves 100.
        width = static_cast<int32_t>(settings.MaxLength == 0 ? 80 : settings.MaxLength) * letter.Width;
        width = std::max(width, style.Text->GetMetrics().MaxCharWidth);
        const int32_t screenWidth = Ui::Display::GetScreenSize().Width;
        if (x + width > screenWidth)
            width = std::max(screenWidth - x, 1);
        // The flag travels to Create so the box knows its width was derived rather than given.
        automaticWidth = true;
    }
    if (height == 0)
        height = letter.Height;

    TVekScreen& screen = GetScreen();
    // The settings are moved into the object and must not be read after this line.
    auto object = std::make_unique<TVekScrObjInputBox>(screen, x, y, *m_variables, std::move(settings));
    object->SetInstruction("BI");
    TVekScrObjInputBox& box = screen.Link(std::move(object));
    // The object is already linked, so it is removed again before throwing; no half-built field
    // stays on the screen.
    if (!box.Create(Gfx::Rect::FromSize(x, y, width, height), style, enabled, shown, automaticWidth)) {
        screen.RemoveScreenObject(box);
        throw TException();
    }
    box.SetFocus();
    return 1;
}

namespace {

// Links a new value field, makes its control (the maker answers false when a
// window cannot be made) and gives it the focus.
template <typename T, typename Maker>
void BuildField(TVekScreen& screen, std::unique_ptr<T> object, const char* letters, bool shown, Maker make)
{
    // The letters are set before linking, because after Link takes ownership the object is reached
    // only through the returned reference.
    object->SetInstruction(letters);
    T& field = screen.Link(std::move(object));
    if (!make(field)) {
        screen.RemoveScreenObject(field);
        throw TException();
    }
    // Showing is deferred and the focus given only once the control exists. For a blocking field
    // the input hot keys are armed as well.
    field.SetDeferredShow(shown);
    field.SetFocus();
    if (field.IsBlocking())
        TVekScrBlockObject::ArmInputHotKeys();
}

} // namespace

int32_t TVekFctDisplayCashInput::Display()
{
    if (!GetArgVariable(8, false))
        throw TXCeptInterpreterBadParam(8);
    const std::string target(ArgText(8));
    // At most 9 integer digits, with 7 by default. No decimals together with 0 integer digits is
    // refused and reported against argument 9.
    const int32_t integerDigits = HasArg(9) && !ArgText(9).empty() ? static_cast<int32_t>(GetArgUInt16(9)) : 7;
    if (integerDigits > 9)
        throw TXCeptInterpreterBadParam(9);
    const int32_t decimalDigits = HasArg(10) && !ArgText(10).empty() ? static_cast<int32_t>(GetArgUInt16(10)) : 0;
    if (decimalDigits == 0 && integerDigits == 0)
        throw TXCeptInterpreterBadParam(9);
    const std::wstring initial = GetArgWideString(11, L"");
    (void)ArgText(12); // the soft input panel's request: the amount field keeps none
    CVekStyles::CInputStyle input;
    const CVekInputStyleRef style = EvalInputStyle(*this, 6, input);
    auto [x, y, height, width, shown, enabled] = EvalFieldPlace(*this);
    if (width == 0 || height == 0) {
        const Gfx::Size zero = style.Text->GetTextExtent(L"0");
        // The width is counted in '0' characters: the integer digits, one for the separator when
        // there are decimals, the decimals, and half a character more. With 7 and 2 digits and a
        // 10-pixel '0': (7+1+2+0.5)*10 = 105 pixels.
        const double digits = integerDigits + (decimalDigits > 0 ? 1 : 0) + decimalDigits + 0.5;
        width = width == 0 ? static_cast<int32_t>(digits * zero.Width) : width;
        height = height == 0 ? zero.Height : height;
    }
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // The decimal separator follows the running interpreter, or '.' when none runs.
    const wchar_t separator = interpreter != nullptr ? static_cast<wchar_t>(interpreter->GetDecimalSeparator()) : L'.';
    TVekScreen& screen = GetScreen();
    BuildField(screen, std::make_unique<TVekScrObjCashInput>(screen, x, y, TVekScrObjCashInput::kKind, *m_variables, target),
        "CI", shown, [&, enabled = enabled, x = x, y = y, width = width, height = height](TVekScrObjCashInput& field) {
            // The amount text is set only after Create succeeds, and whatever SetAmountText
            // answers is ignored.
            if (!field.GetControl().Create(enabled, Gfx::Rect::FromSize(x, y, width, height), style, integerDigits,
                    decimalDigits, RequireScreenHost().GetWindow(), field.GetId(), std::wstring(1, separator)))
                return false;
            (void)field.GetControl().SetAmountText(initial);
            return true;
        });
    return 1;
}

int32_t TVekFctDisplayDateInput::Display()
{
    // The high byte of the instruction code tells DI ('D') from TI. Any other high byte is treated
    // as a time.
    const bool date = (GetCode() >> 8) == 'D';
    if (!GetArgVariable(8, true))
        throw TXCeptInterpreterBadParam(8);
    const std::string target(ArgText(8));
    // Argument 9 must be present. It is parsed as a CVekTime and used below only when all of its
    // parts are in range.
    if (!HasArg(9))
        throw TException();
    const CVekTime initial{std::string_view(ArgText(9))};
    const CVekSoftInputRequest softInput = CVekSoftInputRequest::Parse(ArgText(10));
    CVekStyles::CInputStyle input;
    const CVekInputStyleRef style = EvalInputStyle(*this, 6, input);
    auto [x, y, height, width, shown, enabled] = EvalFieldPlace(*this);

    const DateTimeSettings::Values settings = DateTimeSettings::Get();
    wchar_t format[32];
    if (date) {
        const wchar_t s = static_cast<wchar_t>(settings.DateSeparator);
        // The order follows the system settings: MM, dd, yyyy when the month comes first,
        // otherwise dd, MM, yyyy, each joined by the date separator.
        std::swprintf(format, 32, settings.MonthFirst ? L"MM%lcdd%lcyyyy" : L"dd%lcMM%lcyyyy", s, s);
    } else {
        TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
        // Hours are shown as 24-hour HH when no interpreter runs or its clock display is 1, and as
        // 12-hour hh otherwise.
        const bool clock24 = interpreter == nullptr || interpreter->GetClockDisplay() == 1;
        const wchar_t s = static_cast<wchar_t>(settings.TimeSeparator);
        std::swprintf(format, 32, clock24 ? L"HH%lcmm%lcss" : L"hh%lcmm%lcss", s, s);
    }
    const Gfx::Size sample = style.Text->GetTextExtent(date ? L"88/88/8888" : L"88:88:88");
    // The default width is the width of the sample text plus 26 pixels.
    width = width == 0 ? sample.Width + 26 : width;
    height = height == 0 ? sample.Height : height;
    // A value outside these ranges, such as year 1899 or hour 24, is not set, and the picker keeps
    // the value Create gave it.
    const bool valid = initial.GetYear() >= 1900 && initial.GetMonth() >= 1 && initial.GetMonth() <= 12 &&
        initial.GetDay() >= 1 && initial.GetDay() <= 31 && initial.GetHour() < 24 && initial.GetMinute() < 60 &&
        initial.GetSecond() < 60;
    IVekScreenHost& host = RequireScreenHost();
    const CVekStyles::CTextStyle& calendar = host.GetStyles().GetTextStyle(CVekDateTimeCtrl::kCalendarTextStyle);
    TVekScreen& screen = GetScreen();
    // One lambda serves both DI and TI because it takes TVekScrObjDateInput&. BuildField calls it
    // with the time object too, so that object must bind to that reference.
    const auto make = [&, enabled = enabled, x = x, y = y, width = width, height = height](TVekScrObjDateInput& field) {
        CVekDateTimeCtrl& picker = field.GetControl();
        if (!picker.Create(enabled, date, Gfx::Rect::FromSize(x, y, width, height), style, &calendar, host.GetWindow(),
                field.GetId()))
            return false;
        // The picker gets the process-wide device object from GetInputDevices.
        picker.SetDevices(&GetInputDevices());
        picker.SetSoftInputRequest(softInput); // the focus selects its input method
        picker.SetFormat(format);
        if (valid)
            (void)picker.SetValue(initial.ToLocalTime());
        return true;
    };
    if (date)
        BuildField(screen, std::make_unique<TVekScrObjDateInput>(screen, x, y, TVekScrObjDateInput::kKind, *m_variables, target),
            "DI", shown, make);
    else
        BuildField(screen, std::make_unique<TVekScrObjTimeInput>(screen, x, y, TVekScrObjTimeInput::kKind, *m_variables, target),
            "TI", shown, make);
    return 1;
}

int32_t TVekFctDisplaySpinInput::Display()
{
    auto [x, y, height, width, shown, enabled] = EvalFieldPlace(*this);
    if (!GetArgVariable(8, true))
        throw TXCeptInterpreterBadParam(8);
    const std::string target(ArgText(8));
    double minimum = GetArgDouble(9, 0);
    double maximum = HasArg(10) && !ArgText(10).empty() ? GetArgDouble(10, 100) : 100;
    // Limits given the wrong way round are swapped, so 50 and 10 become 10 and 50.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    double step = HasArg(11) && !ArgText(11).empty() ? GetArgDouble(11, 1) : 1;
    // A step of 0 would never move the value, so it becomes 1.
    if (step == 0)
        step = 1;
    double initial = HasArg(12) && !ArgText(12).empty() ? GetArgDouble(12, minimum) : minimum;
    // An initial value outside the limits falls back to the minimum: with 10..50, an initial 70
    // gives 10.
    if (initial < minimum || initial > maximum)
        initial = minimum;
    const bool keyboard = ArgText(13) == "Y";
    // Decimals are capped at 6, and wherever they are used they are raised to at least 0.
    const int32_t decimals = std::min<int32_t>(HasArg(14) && !ArgText(14).empty() ? GetArgUIntOr(14, 0) : 0, 6);
    const bool wrap = ArgText(15) == "Y";
    (void)ArgText(16); // the soft input panel's request: the spin field keeps none
    (void)ArgText(17);
    CVekStyles::CInputStyle input;
    const CVekInputStyleRef style = EvalInputStyle(*this, 6, input);
    const Gfx::Size letter = style.Text->GetTextExtent(L"w");
    if (width == 0) {
        char whole[2][32];
        std::snprintf(whole[0], sizeof whole[0], "%lld", static_cast<long long>(std::trunc(minimum)));
        std::snprintf(whole[1], sizeof whole[1], "%lld", static_cast<long long>(std::trunc(maximum)));
        const size_t digits = std::max(std::char_traits<char>::length(whole[0]), std::char_traits<char>::length(whole[1]));
        // The width is the longer whole part of the two limits, plus the decimals, times the 'w'
        // width, plus 18. For -100..50 with 2 decimals and an 8-pixel 'w': (4+2)*8+18 = 66, then
        // clipped to the space right of x but never below 1.
        width = static_cast<int32_t>(digits + static_cast<size_t>(std::max(decimals, 0))) * letter.Width + 18;
        width = std::min(width, std::max(Ui::Display::GetScreenSize().Width - x, 1));
    }
    height = height == 0 ? letter.Height : height;
    TVekScreen& screen = GetScreen();
    BuildField(screen,
        std::make_unique<TVekScrObjSpinInput>(screen, x, y, TVekScrObjSpinInput::kKind, *m_variables, target, HasBMarker()),
        "SI", shown, [&, enabled = enabled, x = x, y = y, width = width, height = height](TVekScrObjSpinInput& field) {
            CVekSpinInput& spin = field.GetControl();
            if (!spin.Create(enabled, Gfx::Rect::FromSize(x, y, width, height), style, minimum, maximum, step,
                    std::max(decimals, 0), keyboard, wrap, RequireScreenHost().GetWindow(), field.GetId()))
                return false;
            spin.SetValue(initial);
            return true;
        });
    return 1;
}
