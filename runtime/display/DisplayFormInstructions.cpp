/*
 * Carries out the form-level display instructions: starting and ending a form, clearing the screen
 * or lines, setting the wallpaper and switching the backlight. SF, CS and WP first get the screen
 * host through Host(), which throws when there is none, and then set the caption, background,
 * grid, full-screen and status settings on it. Clearing goes through the current TVekScreen, and
 * CS then invalidates the host window so it repaints. Each Display returns 1, and bad arguments
 * raise TXCeptInterpreterBadParam with their index.
 */
#include "display/DisplayFormInstructions.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScreen.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "platform/MessageQueue.h"
#include "screen/TVekDisplayContext.h"
#include "screen/TVekTextGrid.h"
#include "shell/HalLibrary.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <optional>

namespace {

IVekScreenHost& Host()
{
    IVekScreenHost* host = GetScreenHost();
    if (host == nullptr)
        throw TException(); // no main window: nothing can be shown
    return *host;
}

// Clears the screen and brings the runtime to the front.
void ClearWholeScreen(TVekScreen& screen, IVekScreenHost& host)
{
    // The bring-to-front message is posted rather than sent, and its result is ignored.
    screen.ClearScreenObjects();
    (void)Platform::PostMessage(host.GetWindow(), Ui::UM_BRING_TO_FRONT, 0, 0);
}

void Repaint(IVekScreenHost& host)
{
    (void)Ui::InvalidateRect(host.GetWindow(), std::nullopt, Ui::Erase::Yes);
}

} // namespace

int32_t TVekFctDisplayStartOfForm::Display()
{
    IVekScreenHost& host = Host();
    TVekScreen& screen = GetScreen();
    // An empty or missing title leaves both the window caption and the form name as they were.
    if (const std::wstring title = GetArgWideString(1, L""); !title.empty()) {
        host.SetCaption(title);
        screen.SetFormName(title);
    }
    if (HasArg(2)) {
        const std::string_view number = ArgText(2);
        // A form number that is not digits is stored as 0.
        GetDisplayContext().Words[TVekDisplayContext::kFormNumber] =
            static_cast<uint32_t>(ParseDigitsField(number).value_or(0));
    }
    // Option bits: 1 clears the screen, 2 resets the background to a plain colour when no image is
    // given, and 8 clears the grid when no grid is given.
    const uint32_t options = HasArg(3) ? static_cast<uint32_t>(ParseDigitsField(ArgText(3)).value_or(0)) : 0;
    if (options & 1)
        ClearWholeScreen(screen, host);
    if ((options & 2) && ArgText(5).empty()) {
        uint32_t colour = 0xFFFFFF;
        if (!ArgText(4).empty()) {
            try {
                colour = ParseColorSpec(ArgText(4));
            } catch (const TException&) {
                throw TXCeptInterpreterBadParam(4);
            }
        }
        host.SetBackgroundBrush(colour);
        host.DropBackgroundImage();
    }
    if ((options & 8) && ArgText(6).empty())
        host.SetGrid(L"");
    // The colour argument is applied again on its own, whether or not bit 2 is set. A
    // TXCeptInterpreterBadParam from parsing passes through unchanged, and any other TException
    // becomes BadParam(4).
    if (!ArgText(4).empty()) {
        try {
            host.SetBackgroundBrush(ParseColorSpec(ArgText(4)));
        } catch (const TXCeptInterpreterBadParam&) {
            throw;
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(4);
        }
    }
    if (!ArgText(5).empty())
        host.SetBackgroundImage(GetArgWide(5));
    if (!ArgText(6).empty())
        host.SetGrid(GetArgWide(6));
    const std::string_view fullScreen = ArgText(7);
    // Two or more characters are rejected. Empty takes the host's default, 'F' turns full screen
    // on, and any other single character turns it off.
    if (fullScreen.size() >= 2)
        throw TXCeptInterpreterBadParam(7);
    if (fullScreen.empty())
        host.ApplyDefaultFullScreen();
    else
        host.SetFullScreen(fullScreen[0] == 'F');
    // The status-bar mode changes only when the argument is exactly one character.
    if (ArgText(8).size() == 1)
        host.SetStatusBarMode(ArgText(8)[0]);
    // The status elements are shown only for Y, y, E, e or 1. An empty argument reads as 'X',
    // which hides them.
    const char elements = ArgText(9).empty() ? 'X' : ArgText(9)[0];
    host.ShowStatusElements(std::string_view("YyEe1").find(elements) != std::string_view::npos);
    host.ApplyKeyboardMapping();
    return 1;
}

int32_t TVekFctDisplayEndOfForm::Display()
{
    TVekScreen& screen = GetScreen();
    // The active input takes the focus when there is one. Otherwise the screen's first object
    // does.
    if (TVekScrObject* input = screen.GetActiveInput())
        input->SetFocus();
    else
        screen.FocusFirstObject();
    return 1;
}

int32_t TVekFctDisplayClearScreen::Display()
{
    IVekScreenHost& host = Host();
    // The arguments start at index 1, so a count of 1 means none were given, and the whole screen
    // is cleared.
    if (GetCount() == 1) {
        ClearWholeScreen(GetScreen(), host);
        Repaint(host);
        return 1;
    }
    const Gfx::Size screenSize = Ui::Display::GetScreenSize();
    const auto y = static_cast<uint32_t>(EvalY(1));
    const auto x = static_cast<uint32_t>(EvalX(2));
    // The area is clipped to the screen: y 300 with height 100 on a screen 320 high clears down to
    // 320.
    const uint32_t bottom = std::min(y + static_cast<uint32_t>(EvalHeight(3)), static_cast<uint32_t>(screenSize.Height));
    const uint32_t right = std::min(x + static_cast<uint32_t>(EvalWidth(4)), static_cast<uint32_t>(screenSize.Width));
    GetScreen().ClearScreenArea(x, y, right, bottom);
    Repaint(host);
    return 1;
}

int32_t TVekFctDisplayClearLine::Display()
{
    // A first argument of 0 removes all screen objects. Otherwise each argument is a line whose
    // full-width band, one text-grid line high, is cleared.
    if (!ArgText(1).empty() && GetArgUInt16(1) == 0) {
        GetScreen().ClearScreenObjects();
        return 1;
    }
    const auto width = static_cast<uint32_t>(Ui::Display::GetScreenSize().Width);
    const uint32_t lineHeight = TVekTextGrid::Get().LineHeight;
    for (uint32_t i = 1; i < GetCount(); ++i) {
        const auto y = static_cast<uint32_t>(EvalY(i));
        GetScreen().ClearScreenArea(0, y, width, y + lineHeight);
    }
    return 1;
}

int32_t TVekFctDisplayWallpaper::Display()
{
    // With no arguments the background is left untouched.
    if (GetCount() < 2)
        return 1;
    IVekScreenHost& host = Host();
    uint32_t colour = 0xFFFFFF;
    if (!ArgText(1).empty()) {
        try {
            colour = ParseColorSpec(ArgText(1));
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(1);
        }
    }
    host.SetBackgroundBrush(colour);
    if (HasArg(2))
        host.SetBackgroundImage(GetArgWide(2));
    if (HasArg(3))
        host.SetGrid(GetArgWide(3));
    return 1;
}

int32_t TVekFctDisplayBacklight::Display()
{
    // Each call to the hardware library is skipped when the library did not bind or lacks the
    // entry, so the instruction then changes nothing.
    const bool bound = BindHalLibrary();
    const HalEntryTable& hal = GetHalEntries();
    auto setBacklight = [&](int on) {
        if (bound && hal.VEKHAL_SetBacklight)
            (void)hal.VEKHAL_SetBacklight(on);
    };
    // A word is compared case-insensitively, and only a to z are upper-cased. Empty means ON, and
    // anything besides ON or OFF is BadParam(1).
    const std::optional<int32_t> number = ParseDigitsField(ArgText(1));
    if (!number) {
        std::string word(ArgText(1).empty() ? std::string_view("ON") : ArgText(1));
        std::transform(word.begin(), word.end(), word.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
        if (word == "ON")
            setBacklight(1);
        else if (word == "OFF")
            setBacklight(0);
        else
            throw TXCeptInterpreterBadParam(1);
        return 1;
    }
    // A timeout of 0 leaves both the timeout and the backlight as they are.
    if (*number == 0)
        return 1;
    // A positive number sets the timeout and then turns the backlight on.
    if (bound && hal.VEKHAL_SetBacklightTimeOut)
        (void)hal.VEKHAL_SetBacklightTimeOut(static_cast<int>(static_cast<uint32_t>(*number * 1000u) / 1000u));
    setBacklight(1);
    return 1;
}
