// Choosing the presenter.
#include "platform/ui/PresenterChoice.h"

#include <cstdlib>

namespace Ui {

std::optional<PresenterKind> ParsePresenterKind(std::string_view name)
{
    // Exact, case-sensitive match: "SDL" gives nullopt.
    if (name == "headless")
        return PresenterKind::Headless;
    if (name == "sdl")
        return PresenterKind::Sdl;
    return std::nullopt;
}

bool IsSdlBuiltIn()
{
#ifdef VEK_HAVE_SDL2
    return true;
#else
    return false;
#endif
}

PresenterKind ChoosePresenter(std::optional<PresenterKind> explicitChoice)
{
    if (explicitChoice)
        return *explicitChoice;
    // A value that does not parse is ignored and the choice falls through to detection.
    if (const char* forced = std::getenv("VEK_PRESENTER")) {
        if (auto kind = ParsePresenterKind(forced))
            return *kind;
    }
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable counts only when it is set and not empty.
        return value && *value;
    };
    // SDL needs both a build with SDL2 and one of the two display variables; otherwise headless.
    return IsSdlBuiltIn() && (set("DISPLAY") || set("WAYLAND_DISPLAY")) ? PresenterKind::Sdl
                                                                        : PresenterKind::Headless;
}

} // namespace Ui
