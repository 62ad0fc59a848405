// The headless presenter and the choice of presenter.
#include "platform/ui/HeadlessPresenter.h"
#include "platform/ui/PresenterChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// The presenter keeps its own copy of the screen. The first present covers the whole 16x16 surface
// and seeds it with 0x0000FF. After the surface is refilled, a present of {4, 4, 8, 8} copies only
// that rectangle, whose right and bottom edges are exclusive: (7, 7) takes the new colour while
// (8, 8) and (3, 4) keep the earlier one.
TEST(UiPresenter, TheHeadlessPresenterTakesOnlyTheReadyRectangle)
{
    Ui::HeadlessPresenter presenter;
    // Before any Present call there is no screen to write, so WritePng reports failure.
    EXPECT_FALSE(presenter.WritePng(std::filesystem::temp_directory_path() / "never.png").Ok());
    Gfx::Surface screen = Gfx::Surface::Create(16, 16, 0x0000FF);
    presenter.Present(screen, screen.GetBounds());
    screen.Fill(0x00FF00);
    presenter.Present(screen, {4, 4, 8, 8}); // only this part is ready
    const Gfx::Surface shown = presenter.GetScreen();
    EXPECT_EQ(shown.GetColor(4, 4), 0x00FF00u);
    EXPECT_EQ(shown.GetColor(7, 7), 0x00FF00u);
    EXPECT_EQ(shown.GetColor(8, 8), 0x0000FFu);
    EXPECT_EQ(shown.GetColor(3, 4), 0x0000FFu);
    // A new screen size replaces the whole screen.
    presenter.Present(Gfx::Surface::Create(8, 4, 0xFFFFFF), {0, 0, 1, 1});
    // Only a 1x1 area was marked ready, yet the stored screen takes the new 8x4 size.
    EXPECT_EQ(presenter.GetScreen().GetSize(), (Gfx::Size{8, 4}));
}

// Each case sets VEK_PRESENTER and DISPLAY and then checks ChoosePresenter. An explicit option
// wins over both variables. Without one, a recognised VEK_PRESENTER value decides. Failing that,
// only a non-empty DISPLAY can lead away from the headless presenter.
TEST(UiPresenter, AnOptionBeatsTheEnvironmentWhichBeatsTheDisplay)
{
    using Kind = Ui::PresenterKind;
    struct Case {
        std::optional<Kind> Option;
        const char* Environment; // VEK_PRESENTER, null: unset
        const char* Display;     // DISPLAY, null: unset
        Kind Expected;
    };
    // With only DISPLAY set, the outcome depends on whether the build includes SDL, so the
    // expected kind is computed here rather than fixed.
    const Kind withDisplay = Ui::IsSdlBuiltIn() ? Kind::Sdl : Kind::Headless;
    const Case cases[] = {
        {Kind::Headless, "sdl", ":1", Kind::Headless},
        {Kind::Sdl, "headless", nullptr, Kind::Sdl},
        {std::nullopt, "headless", ":1", Kind::Headless},
        {std::nullopt, "sdl", nullptr, Kind::Sdl},
        {std::nullopt, "bogus", nullptr, Kind::Headless}, // an unknown value is ignored
        {std::nullopt, nullptr, ":1", withDisplay},
        {std::nullopt, nullptr, "", Kind::Headless},
        {std::nullopt, nullptr, nullptr, Kind::Headless},
    };
    // DISPLAY is copied into a string before the loop overwrites it, and it is put back once the
    // cases are done.
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::optional<std::string> display = savedDisplay ? std::optional<std::string>(savedDisplay) : std::nullopt;
    ::unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Environment ? c.Environment : "-") << " " << (c.Display ? c.Display : "-"));
        c.Environment ? ::setenv("VEK_PRESENTER", c.Environment, 1) : ::unsetenv("VEK_PRESENTER");
        c.Display ? ::setenv("DISPLAY", c.Display, 1) : ::unsetenv("DISPLAY");
        EXPECT_EQ(Ui::ChoosePresenter(c.Option), c.Expected);
    }
    ::unsetenv("VEK_PRESENTER");
    display ? ::setenv("DISPLAY", display->c_str(), 1) : ::unsetenv("DISPLAY");
    // Parsing is case-sensitive: "SDL" is rejected, while the lowercase "sdl" is accepted from the
    // environment.
    EXPECT_EQ(Ui::ParsePresenterKind("SDL"), std::nullopt);
}

} // namespace
