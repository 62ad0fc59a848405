// Which presenter a program uses.
//
// An explicit choice (a command-line option) wins; then the environment
// variable VEK_PRESENTER ("headless" or "sdl"); otherwise the SDL window when
// the library was built with SDL2 and a display is there (DISPLAY or
// WAYLAND_DISPLAY set), the headless presenter when not.
#pragma once

#include <optional>
#include <string_view>

namespace Ui {

enum class PresenterKind { Headless, Sdl };

// "headless" or "sdl"; nullopt for anything else.
[[nodiscard]] std::optional<PresenterKind> ParsePresenterKind(std::string_view name);
[[nodiscard]] PresenterKind ChoosePresenter(std::optional<PresenterKind> explicitChoice);
[[nodiscard]] bool IsSdlBuiltIn();

} // namespace Ui
