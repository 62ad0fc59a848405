/*
 * Holds the shared machinery of the display-instruction family. The free functions parse tap
 * actions and hold the argument-count table keyed by the two-letter code. The TVekFctDisplayV3
 * evaluators turn argument texts into pixels by way of the text grid, the screen host's scale
 * factors and its origin. Other helpers load pictures and text styles and add record-filter
 * conditions. Subclasses call these from their Display, which Execute forwards to.
 */
#include "display/TVekFctDisplayV3.h"

#include "display/PictureSource.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScreen.h"

#include "foundation/CVekFileLogicalCompare.h"
#include "foundation/TException.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "screen/TVekDisplayContext.h"
#include "screen/TVekTextGrid.h"

#include <vector>

namespace {

// Packs two letters into the code the table is keyed by, the first in the high byte: 'Z', 'Z'
// gives 0x5A5A.
constexpr uint16_t Code(char first, char second)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(first) << 8) | static_cast<uint8_t>(second));
}

// Scales a raw pixel value as the main window's factor says, truncating
// toward zero to an unsigned value.
uint32_t Scale(uint32_t raw, double factor)
{
    // With a factor of exactly 1 the value passes through untouched; otherwise the result is
    // clamped to 0 and to the largest uint32_t before truncating. Example: raw 4, factor 1.5 gives
    // 6.
    if (factor == 1.0)
        return raw;
    const double scaled = static_cast<double>(raw) * factor;
    return scaled <= 0.0 ? 0u : scaled >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(scaled);
}

} // namespace

TapAction ParseTapAction(std::string_view argument)
{
    std::vector<std::string_view> fields;
    // There is always at least one field, since an empty argument still yields one empty field, so
    // fields[0] exists.
    for (size_t start = 0;;) {
        const size_t end = argument.find(';', start);
        fields.push_back(argument.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Examples: "_B;_Gend" branches to "end"; "_KF1;F2" delivers the keys "F1;F2"; "_G" alone is
    // too short and gives no action.
    std::string_view action = fields[0] == "_B" ? (fields.size() > 1 ? fields[1] : std::string_view()) : fields[0];
    if (fields[0].substr(0, 2) == "_K")
        action = argument;
    TapAction result;
    if (action.size() >= 3 && action.substr(0, 2) == "_G")
        result = {TapAction::Kind::Branch, std::string(action.substr(2))};
    else if (action.size() >= 3 && action.substr(0, 2) == "_K")
        result = {TapAction::Kind::Keys, std::string(action.substr(2))};
    return result;
}

bool AcceptsDisplayArgumentCount(uint16_t code, uint32_t n)
{
    switch (code) {
    // n counts the mnemonic too. Each subtraction is guarded by its lower bound first, so no
    // unsigned value wraps. Examples: BM takes 14, 17, 20 and so on; MT takes 1, 5, 9 and so on;
    // SH takes 4 to 10 and 11 but refuses 2, 3, 12 and 13; ST takes 9, 10, 18 and 19.
    case Code('B', 'L'): case Code('E', 'F'): case Code('L', 'F'): case Code('L', 'H'):
    case Code('S', 'E'): case Code('W', 'P'):
        return true;
    case Code('B', 'I'): case Code('C', 'I'): case Code('D', 'I'): case Code('K', 'B'):
    case Code('S', 'I'): case Code('T', 'I'):
        return n >= 9;
    case Code('B', 'M'): return n >= 14 && (n - 14) % 3 == 0;
    case Code('B', 'T'): case Code('P', 'B'): case Code('P', 'C'): return n >= 8;
    case Code('C', 'B'): case Code('R', 'B'): return n >= 14;
    case Code('C', 'L'): case Code('S', 'F'): return n >= 2;
    case Code('C', 'S'): return n == 1 || n == 5;
    case Code('F', 'B'): case Code('F', 'L'): case Code('G', 'G'): case Code('I', 'I'): return n >= 7;
    case Code('L', 'B'): return n >= 13;
    case Code('M', 'B'): case Code('P', 'I'): case Code('Z', 'Z'): return n >= 5;
    case Code('M', 'L'): return n >= 11 || n % 2 == 1;
    case Code('M', 'T'): return n >= 1 && (n - 1) % 4 == 0;
    case Code('S', 'D'): return n >= 3;
    case Code('S', 'H'): return n > 1 && ((n - 1) % 10 == 0 || (n - 1) % 10 >= 3);
    case Code('S', 'T'): return n > 1 && ((n - 1) % 9 == 0 || (n - 1) % 9 == 8);
    default: return false;
    }
}

TVekFctDisplayV3::TVekFctDisplayV3(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TVekDisplayContext& display)
    : TVekFunction(tokens, variables)
    , m_code(code)
    , m_display(&display)
    , m_screen(&TVekScreen::Current(display))
{
}

// Any code outside the table is refused with TXCeptInterpreterBadParamsNumber, whatever its count.
void TVekFctDisplayV3::CheckParams()
{
    if (!AcceptsDisplayArgumentCount(m_code, m_count))
        throw TXCeptInterpreterBadParamsNumber();
}

// Example for columns: the argument "5" with grid LeftOrigin 2 and ColumnWidth 8 gives raw 2 + 8 *
// 4 = 34; a factor of 1.5 makes that 51, and an origin of 10 gives 61. Without a screen host the
// origin is 0 and the factor 1.
int32_t TVekFctDisplayV3::EvalPosition(uint32_t i, bool vertical) const
{
    const IVekScreenHost* host = GetScreenHost();
    const int32_t origin = host == nullptr ? 0 : vertical ? host->GetOriginY() : host->GetOriginX();
    const double factor = host == nullptr ? 1.0 : vertical ? host->GetScaleY() : host->GetScaleX();
    uint32_t raw = 0;
    if (HasArg(i)) {
        const uint32_t number = GetArgUInt16(i);
        if (number == 0)
            return 0;
        raw = number - 1;
        if (ArgText(i).size() < 3) {
            const TVekTextGridValues grid = TVekTextGrid::Get();
            raw = vertical ? grid.TopOrigin + grid.LineHeight * raw : grid.LeftOrigin + grid.ColumnWidth * raw;
        }
    }
    // Adds in unsigned arithmetic, then casts the sum back to int32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(origin) + Scale(raw, factor));
}

// Unlike a position, a size counts from 0 and gets no origin: "3" with LineHeight 20 is 60 pixels
// before scaling, while "120" is 120 pixels. An absent or zero argument is 0.
int32_t TVekFctDisplayV3::EvalSize(uint32_t i, bool vertical) const
{
    if (!HasArg(i))
        return 0;
    const uint32_t number = GetArgUInt16(i);
    if (number == 0)
        return 0;
    uint32_t raw = number;
    if (ArgText(i).size() < 3) {
        const TVekTextGridValues grid = TVekTextGrid::Get();
        raw = number * (vertical ? grid.LineHeight : grid.ColumnWidth);
    }
    const IVekScreenHost* host = GetScreenHost();
    const double factor = host == nullptr ? 1.0 : vertical ? host->GetScaleY() : host->GetScaleX();
    return static_cast<int32_t>(Scale(raw, factor));
}

TVekFctDisplayV3::Placement TVekFctDisplayV3::EvalPlacement() const
{
    Placement placement{};
    placement.X = EvalX(2);
    placement.Y = EvalY(1);
    placement.Height = EvalHeight(3);
    placement.Width = EvalWidth(4);
    placement.Show = EvalShowFlag(5);
    placement.Enable = EvalEnableFlag(5);
    return placement;
}

int32_t TVekFctDisplayV3::EvalX(uint32_t i) const
{
    return EvalPosition(i, false);
}

int32_t TVekFctDisplayV3::EvalY(uint32_t i) const
{
    return EvalPosition(i, true);
}

int32_t TVekFctDisplayV3::EvalWidth(uint32_t i) const
{
    return EvalSize(i, false);
}

int32_t TVekFctDisplayV3::EvalHeight(uint32_t i) const
{
    return EvalSize(i, true);
}

// An absent or empty argument gives 3, which is shown and enabled. Otherwise the number's bits
// decide: "2" is hidden but enabled.
uint32_t TVekFctDisplayV3::EvalAttributes(uint32_t i) const
{
    if (!HasArg(i))
        return 1 | 2;
    if (ArgText(i).empty())
        return 3;
    return GetArgUInt16(i);
}

bool TVekFctDisplayV3::EvalShowFlag(uint32_t i) const
{
    return (EvalAttributes(i) & 1) != 0;
}

bool TVekFctDisplayV3::EvalEnableFlag(uint32_t i) const
{
    return (EvalAttributes(i) & 2) != 0;
}

TapAction TVekFctDisplayV3::EvalTapAction(uint32_t i) const
{
    if (!HasArg(i))
        return {};
    // An argument inside the count that FindArg cannot supply is refused as a bad parameter with
    // its own number.
    if (FindArg(i) == nullptr)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return ParseTapAction(ArgText(i));
}

bool TVekFctDisplayV3::HasBMarker() const
{
    return m_count >= 8 && ArgText(7).substr(0, 2) == "_B";
}

int32_t TVekFctDisplayV3::LoadFilterCondition(uint32_t first, CVekFileLogicalCompare& filter) const
{
    // All three arguments must lie inside the count, that is first + 2 < m_count. Any result other
    // than the two operand refusals is charged to the operator argument.
    if (m_count < first + 3)
        return -1;
    switch (filter.AddCondition(GetArgWide(first), GetArgWide(first + 1), GetArgWide(first + 2))) {
    case CVekFileLogicalCompare::kAdded: return 0;
    case CVekFileLogicalCompare::kBadFirstOperand: return static_cast<int32_t>(first);
    case CVekFileLogicalCompare::kBadSecondOperand: return static_cast<int32_t>(first + 1);
    default: return static_cast<int32_t>(first + 2); // the operator
    }
}

const CVekStyles::CTextStyle& TVekFctDisplayV3::EvalTextStyle(uint32_t i,
    std::unique_ptr<CVekStyles::CTextStyle>& temporary) const
{
    IVekScreenHost* host = GetScreenHost();
    if (host == nullptr)
        throw TException();
    const std::string_view text = ArgText(i);
    // Up to ten digits always fit in int64_t, so stoll cannot overflow. Longer runs of digits pass
    // -1, as an empty argument does.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (text.empty() || digits) {
        int64_t number = -1;
        if (digits && text.size() <= 10)
            number = std::stoll(std::string(text));
        return host->GetStyles().GetTextStyle(number);
    }
    try {
        // The parsed style is owned by the caller's temporary; the returned reference lives only
        // as long as that temporary.
        temporary = CVekStyles::ParseTextStyle(text, true);
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
    return *temporary;
}

std::wstring TVekFctDisplayV3::MultiByteToCString(std::string_view bytes, int32_t codePage)
{
    const unsigned page = codePage < 0 ? GetScriptCodePage() : static_cast<unsigned>(codePage);
    auto wide = Platform::CodePageToWide(bytes, page);
    // When the code-page conversion fails, the bytes are converted as ANSI instead.
    return wide.Ok() ? std::move(wide.Value()) : Platform::AnsiToWide(bytes);
}

std::unique_ptr<CVekBitmap> TVekFctDisplayV3::EvalPicture(uint32_t i) const
{
    if (!HasArg(i) || ArgText(i).empty())
        return nullptr;
    std::unique_ptr<CVekBitmap> picture = LoadPictureSource(FrameCut::CutFrame, ArgText(i));
    if (!picture)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return picture;
}

bool TVekFctDisplayV3::LoadPictureFile(std::wstring_view name, CVekBitmap& picture)
{
    // Without a running interpreter the name is used as the path unchanged.
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    const std::wstring path =
        interpreter != nullptr ? interpreter->GetPathAliases().GetFullPath(name, false) : std::wstring(name);
    return picture.LoadFile(path);
}
