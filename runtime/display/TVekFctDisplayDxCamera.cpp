/*
 * Places a camera screen object for the ZZ display instruction. Display reads and checks the
 * arguments in a fixed order, throwing TXCeptInterpreterBadParam with the argument's number before
 * anything reaches the screen. Only then does it link a TVekScrObjDxCamera to the current screen,
 * start it inside the main window and give it focus. ParseResolution is a static helper that tests
 * can also call directly.
 */
#include "display/TVekFctDisplayDxCamera.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScrObjDxCamera.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "platform/terminal/CameraApi.h"
#include "screen/FieldText.h"

#include <vector>

namespace {

// Folds ASCII lower-case letters only; every other byte comes back unchanged.
char CameraModeUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Maps a mode letter in either case to the camera library's mode. Any other letter gives none,
// which Display turns into a refusal of argument 11.
std::optional<CVekCamera::Mode> ModeOfLetter(char letter)
{
    switch (CameraModeUpper(letter)) {
    case 'A': return CVekCamera::Mode::Automatic;
    case 'S': return CVekCamera::Mode::Single;
    case 'P': return CVekCamera::Mode::Preview;
    case 'B': return CVekCamera::Mode::Bracketing;
    default: return std::nullopt;
    }
}

} // namespace

// Example: "800;600" gives 800 x 600, ";600" gives 640 x 600, "300" gives the default width with
// height 300, and "70000" or "1;2;3" give none. The digit loop stops as soon as the value passes
// 65535, so value * 10 never goes past 655359.
std::optional<TVekFctDisplayDxCamera::Resolution> TVekFctDisplayDxCamera::ParseResolution(std::string_view text)
{
    const std::vector<std::string_view> items = SplitSemicolonFields(text);
    if (items.size() > 2)
        return std::nullopt;
    std::vector<std::optional<int32_t>> values;
    for (std::string_view item : items) {
        if (item.empty()) {
            values.emplace_back();
            continue;
        }
        int32_t value = 0;
        for (char c : item) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > 65535) // also keeps the sum from overflowing
                return std::nullopt;
        }
        values.emplace_back(value);
    }
    Resolution resolution;
    // A single item is the height alone. Two items are width then height.
    if (values.size() == 1) {
        resolution.Height = values[0].value_or(kDefaultHeight);
    } else {
        resolution.Width = values[0].value_or(kDefaultWidth);
        resolution.Height = values[1].value_or(kDefaultHeight);
    }
    return resolution;
}

// Returns 1 once the camera is linked. Every check above the Link call throws before the screen
// changes, so a refused statement leaves no object behind.
int32_t TVekFctDisplayDxCamera::Display()
{
    const int32_t y = EvalY(1);
    const int32_t x = EvalX(2);
    const int32_t height = EvalHeight(3);
    if (height < kMinimumSize)
        throw TXCeptInterpreterBadParam(3);
    const int32_t width = EvalWidth(4);
    if (width < kMinimumSize)
        throw TXCeptInterpreterBadParam(4);
    // The mode is checked in its turn (11); a preview with choice needs the
    // width of its bar of thumbnails.
    if (CameraModeUpper(GetArgLetterOr(11, 'S')) == 'P' && width < kMinimumPreviewWidth)
        throw TXCeptInterpreterBadParam(4);
    // Argument 6 is not read. Argument 5 gives both show (bit 0) and enable (bit 1).
    const bool show = EvalShowFlag(5);
    const bool enable = EvalEnableFlag(5);
    (void)EvalTapAction(7); // the camera takes no taps, but a malformed action is refused
    (void)HasBMarker();
    std::wstring target = HasArg(8) ? GetArgWide(8) : std::wstring();
    // An absent or empty extension defaults to "jpg". The extension is lower-cased in ASCII before
    // the check, so "PNG" passes as "png".
    std::string extension = HasArg(9) && !ArgText(9).empty() ? std::string(ArgText(9)) : std::string("jpg");
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension != "jpg" && extension != "png")
        throw TXCeptInterpreterBadParam(9);
    const std::optional<Resolution> resolution = ParseResolution(HasArg(10) ? ArgText(10) : std::string_view());
    if (!resolution)
        throw TXCeptInterpreterBadParam(10);
    const std::optional<CVekCamera::Mode> mode = ModeOfLetter(GetArgLetterOr(11, 'S'));
    if (!mode)
        throw TXCeptInterpreterBadParam(11);
    const int32_t yesNo = GetArgYesNo(12);
    // GetArgYesNo's 1 turns the flash on and 2 turns it off; any other value leaves it automatic.
    const int32_t flash = yesNo == 1 ? kCameraFlashOn : yesNo == 2 ? kCameraFlashOff : kCameraFlashAutomatic;
    const bool autoFocus = ArgIsLetter(13, 'Y', true);
    const bool iconColumn = ArgIsLetter(14, 'Y', true);
    // Aliases are resolved only for a non-empty target and only while an interpreter is running;
    // otherwise the script's text is kept as it stands.
    if (!target.empty()) {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            target = interpreter->GetPathAliases().GetFullPath(target, false);
    }

    TVekScreen& screen = GetScreen();
    // The screen takes ownership through Link and hands back a reference that stays usable for the
    // rest of this call.
    TVekScrObjDxCamera& camera =
        screen.Link(std::make_unique<TVekScrObjDxCamera>(screen, x, y, std::move(target), *mode));
    camera.SetInstruction("ZZ");
    (void)camera.Start(resolution->Width, Platform::AnsiToWide(extension), flash, autoFocus, iconColumn, enable,
        Gfx::Rect{x, y, x + width, y + height}, RequireScreenHost().GetWindow());
    camera.SetDeferredShow(show);
    TVekScrBlockObject::ArmInputHotKeys();
    camera.SetFocus();
    // Automatic mode takes its picture at once; the other modes wait for the user.
    if (*mode == CVekCamera::Mode::Automatic)
        CameraSnapPicture(camera.GetCamera());
    return 1;
}
