// PGC, PGD, PGL and PGT.
#include "instructions/ParamGeneralInstructions.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Clock.h"
#include "shell/HalLibrary.h"

#include <string>

namespace {

// Argument text as a number; TXCeptInterpreterBadParam(i) when it is none.
int32_t NumberOf(std::string_view text, uint32_t i)
{
    // ParseInteger reports text that is not a number by throwing TException. It is rethrown as the
    // bad-parameter error of argument i, so the script learns which argument failed; for example,
    // "x" as argument 5 gives TXCeptInterpreterBadParam(5).
    try {
        return ParseInteger(text.data(), static_cast<uint32_t>(text.size()));
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}

} // namespace

// --- PGC -----------------------------------------------------------------------------

void TVekFctParamsGeneralCodePage::Set()
{
    // IsInteger is checked first, so text that is not a number fails as argument 2 and does not
    // reach ParseInteger's own exception. The parsed value is then cast to unsigned for
    // SetCodePage.
    const std::string_view text = GetArgBytes(2);
    if (!IsInteger(text))
        throw TXCeptInterpreterBadParam(2);
    GetInterpreter().SetCodePage(static_cast<unsigned>(ParseInteger(text.data(), static_cast<uint32_t>(text.size()))));
}

void TVekFctParamsGeneralCodePage::Get()
{
    // The code page is written as decimal text. RequireAny throws for argument 2 when that
    // argument names no variable.
    RequireAny(2)->SetBytes(std::to_string(GetInterpreter().GetCodePage()));
}

// --- PGD -----------------------------------------------------------------------------

void TVekFctParamsGeneralDateTime::Set()
{
    // The text of argument 2 is parsed by CVekTime. An unreadable time fails before the clock is
    // touched, and a refused SetLocalTime is reported as the same argument.
    const CVekTime time{GetArgBytes(2)};
    if (!time.IsValid())
        throw TXCeptInterpreterBadParam(2);
    Platform::LocalTime local = time.ToLocalTime();
    local.Milliseconds = 0; // the clock starts on the whole second
    if (!Platform::SetLocalTime(local))
        throw TXCeptInterpreterBadParam(2);
}

void TVekFctParamsGeneralDateTime::Get()
{
    std::unique_ptr<TVekVariable> variable = RequireAny(2);
    // The length passed to Format is sizeof minus 1, which leaves out the terminating null, so
    // Format receives the 12 pattern characters.
    constexpr char kPattern[] = "%Y%M%D%H%N%S";
    variable->SetBytes(CVekTime::GetCurrentTime().Format(kPattern, sizeof kPattern - 1));
}

// --- PGL -----------------------------------------------------------------------------

void TVekFctParamsGeneralLanguage::Set()
{
    TVekInterpreter& interpreter = GetInterpreter();
    // An argument whose text is empty counts as not given, and its setting is left unchanged. Each
    // setting below is applied as soon as it is checked.
    const auto given = [this](uint32_t i) { return !GetArgBytes(i).empty(); };
    if (given(2)) {
        int32_t language = 0;
        // Only the first character decides, and it is matched as written: "1" or "F" gives 1, "2"
        // or "D" gives 2, and "3", "B" or "E" gives 3. "FR" gives 1, and "f" is rejected.
        switch (GetArgBytes(2).front()) {
        case '1':
        case 'F': language = 1; break;
        case '2':
        case 'D': language = 2; break;
        case '3':
        case 'B':
        case 'E': language = 3; break;
        default: throw TXCeptInterpreterBadParam(2);
        }
        // The language is stored twice: in the interpreter, which Get reads back, and in
        // DateTimeSettings.
        interpreter.SetLanguage(language);
        DateTimeSettings::SetLanguage(language);
    }
    if (given(3)) {
        // Only the first character is checked. '3' or '4' becomes the number 3 or 4 through year -
        // '0', so "4x" gives style 4.
        const char year = GetArgBytes(3).front();
        if (year != '3' && year != '4')
            throw TXCeptInterpreterBadParam(3);
        interpreter.SetDateStyle(year - '0');
        DateTimeSettings::SetDateStyle(year - '0');
    }
    if (given(4)) {
        const char clock = GetArgBytes(4).front();
        if (clock != '1' && clock != '2')
            throw TXCeptInterpreterBadParam(4);
        // The clock display is kept only by the interpreter. DateTimeSettings is not told.
        interpreter.SetClockDisplay(clock - '0');
    }
    if (given(5)) {
        // Unlike the arguments above, the whole text is parsed as a number. 1 selects '.' and 2
        // selects ','.
        const int32_t decimal = NumberOf(GetArgBytes(5), 5);
        if (decimal != 1 && decimal != 2)
            throw TXCeptInterpreterBadParam(5);
        interpreter.SetDecimalSeparator(decimal == 1 ? '.' : ',');
    }
    if (given(6)) {
        // The number indexes the table at separator - 1: 1 is '/', 2 is '-', 3 is ':' and 4 is
        // '\0'.
        static constexpr char kSeparators[] = {'/', '-', ':', '\0'};
        const int32_t separator = NumberOf(GetArgBytes(6), 6);
        if (separator < 1 || separator > 4)
            throw TXCeptInterpreterBadParam(6);
        DateTimeSettings::SetDateSeparator(kSeparators[separator - 1]);
    }
}

void TVekFctParamsGeneralLanguage::Get()
{
    TVekInterpreter& interpreter = GetInterpreter();
    // The values are listed in argument order, 2 to 6. The decimal separator ',' reads as 2 and
    // anything else as 1. The date separator '-' reads as 2, ':' as 3 and ' ' as 4; any other
    // character reads as 1.
    const char separator = DateTimeSettings::GetDateSeparator();
    const int32_t values[] = {
        interpreter.GetLanguage(),
        interpreter.GetDateStyle(),
        interpreter.GetClockDisplay(),
        interpreter.GetDecimalSeparator() == ',' ? 2 : 1,
        separator == '-' ? 2 : separator == ':' ? 3 : separator == ' ' ? 4 : 1,
    };
    // Every argument is optional here. FindAny gives none when the argument names no variable, and
    // that slot is then skipped. values[i - 2] maps argument 2 to values[0].
    for (uint32_t i = 2; i <= 6; ++i) {
        if (std::unique_ptr<TVekVariable> variable = FindAny(i))
            variable->SetLong(values[i - 2], 1);
    }
}

// --- PGT -----------------------------------------------------------------------------

void TVekFctParamsGeneralTerminalSettings::Set()
{
    if (!GetArgBytes(2).empty()) {
        // Terminal identifiers run from 1 to 255, so 0 is rejected together with anything larger.
        // An empty argument 2 keeps the current identifier.
        const uint32_t terminal = GetArgUInt16(2);
        if (terminal < 1 || terminal > 255)
            throw TXCeptInterpreterBadParam(2);
        GetInterpreter().SetTerminalId(static_cast<int32_t>(terminal));
    }
    (void)BindHalLibrary();
    // The result of BindHalLibrary is ignored. Each entry of the table is tested for null instead,
    // so a function the library lacks is simply skipped.
    const HalEntryTable& hal = GetHalEntries();
    if (hal.VEKHAL_SetBacklightTimeOut != nullptr) {
        // The backlight time-out is sent whenever the function exists. An empty argument 6 sends
        // 0.
        const uint32_t backlight = GetArgBytes(6).empty() ? 0 : GetArgUInt16(6);
        (void)hal.VEKHAL_SetBacklightTimeOut(static_cast<int>(backlight));
    }
    // An empty suspend argument, or one starting with '?', leaves the battery suspend time-out as
    // it is.
    const std::string_view suspend = GetArgBytes(4);
    if (!suspend.empty() && suspend.front() != '?' && hal.VEKHAL_SetBatterySuspendTimeout != nullptr)
        (void)hal.VEKHAL_SetBatterySuspendTimeout(GetArgUInt(4));
}
