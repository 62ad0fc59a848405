// PSA, PSF, PSC, PSE and PST.
#include "instructions/ParamScreenInstructions.h"

#include "display/IVekScreenHost.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/ui/Display.h"
#include "screen/ColorText.h"
#include "screen/TVekTextGrid.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

IVekScreenHost& Host()
{
    // There is no screen host when the runtime has no main window, and every screen instruction
    // then fails with TException.
    IVekScreenHost* host = GetScreenHost();
    if (host == nullptr)
        throw TException(); // no main window to lay out
    return *host;
}

std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    // There is always at least one field. "a;;b" gives "a", "" and "b"; "" gives one empty field,
    // and "a;" gives "a" and "".
    for (size_t start = 0;;) {
        const size_t end = text.find(';', start);
        const size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
        fields.push_back(text.substr(start, length));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// --- PSA -----------------------------------------------------------------------------

void TVekFctParamsScreenAspect::Set()
{
    // The screen size supplies the default height and width.
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    // The order is y first (argument 1), then x.
    const uint32_t y = GetArgUInt16Or(1, 0);
    const uint32_t x = GetArgUInt16Or(2, 0);
    // A size given as 0 would leave no screen to scale to.
    const auto size = [this](uint32_t i, int32_t whole) {
        const uint32_t value = GetArgUInt16Or(i, static_cast<uint32_t>(whole));
        // A size of 0 given explicitly is rejected. An empty argument takes the whole screen's
        // size.
        if (value == 0 && !GetArgBytes(i).empty())
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        return value;
    };
    const uint32_t height = size(3, screen.Height);
    const uint32_t width = size(4, screen.Width);
    (void)Host().SetScreenAspect(static_cast<int32_t>(x), static_cast<int32_t>(y), width, height);
}

// --- PSF -----------------------------------------------------------------------------

void TVekFctParamsScreenFullMode::Set()
{
    // Only "F" selects full screen. An empty letter, or any other single letter, selects windowed
    // mode, and a longer text fails.
    const std::string_view letter = GetArgBytes(2);
    if (letter.size() > 1)
        throw TXCeptInterpreterBadParam(2);
    Host().SetDefaultFullScreen(letter == "F");
}

void TVekFctParamsScreenFullMode::Get()
{
    std::unique_ptr<TVekVariable> variable = FindWritable(2);
    if (!variable)
        throw TXCeptInterpreterBadParam(2);
    SetVariable(*variable, Host().GetDefaultFullScreen() ? "F" : "W");
}

// --- PSC -----------------------------------------------------------------------------

void TVekFctParamsScreenGrid::Set()
{
    // The grid is read again for each pair and stored after it, so a later pair builds on an
    // earlier one. The name is matched as written.
    for (uint32_t i = 1; i < m_count; i += 2) {
        const std::string_view name = GetArgBytes(i);
        TVekTextGridValues grid = TVekTextGrid::Get();
        uint32_t* first = nullptr; // x
        uint32_t* second = nullptr; // y
        if (name == "GXY") {
            first = &grid.ColumnWidth;
            second = &grid.LineHeight;
        } else if (name == "VOXY") {
            first = &grid.LeftOrigin;
            second = &grid.TopOrigin;
        } else {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
        const std::vector<std::string_view> fields = SplitFields(GetArgBytes(i + 1));
        if (fields.size() < 2)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1));
        *first = DigitsOrZero(fields[1]);
        *second = DigitsOrZero(fields[0]);
        TVekTextGrid::Set(grid);
    }
}

// --- PSE -----------------------------------------------------------------------------

uint32_t TVekFctParamsStatusElement::ParseElementMask(std::string_view names)
{
    uint32_t mask = 0;
    for (std::string_view name : SplitFields(names)) {
        // Leading blanks and zeros are removed before the trim, so " 0wifi " matches "wifi". Names
        // are matched as written, and unknown names add nothing. wifi sets bit 1 and batt sets bit
        // 2.
        while (!name.empty() && (IsBlank(name.front()) || name.front() == '0'))
            name.remove_prefix(1);
        name = TrimBlanks(name);
        if (name == "wifi")
            mask |= 1;
        else if (name == "batt")
            mask |= 2;
    }
    return mask;
}

void TVekFctParamsStatusElement::Set()
{
    Host().SetStatusElementMask(ParseElementMask(GetArgBytes(1)));
}

// --- PST -----------------------------------------------------------------------------

int32_t TVekFctParamsScreenToolbar::Execute()
{
    // This override adds 'D', the colour side, to the usual mode letters.
    switch (GetArgLetterOr(1, 'S')) {
    case 'S':
    case 'W': Set(); break;
    case 'G':
    case 'R': Get(); break;
    case 'D': SetColours(); break;
    default: throw TXCeptInterpreterBadParam(1);
    }
    return 0;
}

void TVekFctParamsScreenToolbar::Set()
{
    // Only a one-character argument changes the mode. Anything else leaves it unchanged, without
    // an error.
    if (const std::string_view letter = GetArgBytes(2); letter.size() == 1)
        Host().SetStatusBarMode(letter.front());
}

void TVekFctParamsScreenToolbar::Get()
{
    std::unique_ptr<TVekVariable> variable = FindWritable(2);
    if (!variable)
        throw TXCeptInterpreterBadParam(2);
    const char letter = Host().GetStatusBarMode();
    // A mode of 0 reads back as empty text.
    SetVariable(*variable, letter != 0 ? std::string_view(&letter, 1) : std::string_view());
}

void TVekFctParamsScreenToolbar::SetColours()
{
    IVekScreenHost& host = Host();
    // The colours apply only when argument 2 starts with "2" and the host has a second bar.
    // Otherwise they are skipped without an error.
    if (GetArgBytes(2).substr(0, 1) != "2" || !host.HasSecondStatusBar())
        return;
    const std::vector<std::string_view> fields = SplitFields(GetArgBytes(3));
    const auto colour = [&host](std::string_view field, uint32_t defaultColour) {
        field = TrimBlanks(field);
        if (field.empty())
            return defaultColour;
        if (field == "T")
            return host.GetWindowColour();
        try {
            return ParseColorSpec(field);
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(3);
        }
    };
    // The last field is the background and the one before it is the text colour: with "a;b", b is
    // the background and a the text. SplitFields never returns an empty list, so back() is valid.
    // A single field sets only the background, an empty field keeps the default, and "T" takes the
    // window colour.
    const uint32_t background = colour(fields.back(), kDefaultBarBackground);
    const uint32_t text =
        fields.size() >= 2 ? colour(fields[fields.size() - 2], kDefaultBarText) : kDefaultBarText;
    host.SetSecondStatusBarColours(text, background);
}
