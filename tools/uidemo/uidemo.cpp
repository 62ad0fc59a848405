// uidemo: opens a window with a few shapes and texts and one of each standard control.
//
//   uidemo [--presenter headless|sdl] [--size WIDTHxHEIGHT] [--zoom N] [--png FILE]
//
// Headless (no display, or --presenter headless) it draws the screen once
// and writes it to the PNG file (default uidemo.png). With the SDL window it
// runs until the window is closed or Escape is pressed, printing "ready" once
// the screen is shown and one line for each key and tap it receives.
#include "DemoScene.h"

#include "platform/Thread.h"
#include "platform/ui/Display.h"
#include "platform/ui/HeadlessPresenter.h"
#include "platform/ui/PresenterChoice.h"
#include "platform/ui/SdlPresenter.h"
#include "platform/ui/WindowCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kIdleTimeoutMs = 30000;

int Usage()
{
    std::fputs("usage: uidemo [--presenter headless|sdl] [--size WIDTHxHEIGHT] [--zoom N] [--png FILE]\n", stderr);
    return 2;
}

int RunHeadless(const std::string& png)
{
    UiDemo::DemoScene scene(stdout);
    if (!scene.IsCreated() || !Platform::WaitForIdle(kIdleTimeoutMs)) {
        std::fputs("uidemo: the scene did not come up\n", stderr);
        return 1;
    }
    Ui::HeadlessPresenter presenter;
    (void)Ui::Display::Refresh(presenter);
    const auto written = presenter.WritePng(png);
    if (!written.Ok()) {
        std::fprintf(stderr, "uidemo: %s\n", written.GetError().c_str());
        return 1;
    }
    return 0;
}

int RunSdl(int zoom)
{
    UiDemo::DemoScene scene(stdout);
    if (!scene.IsCreated() || !Platform::WaitForIdle(kIdleTimeoutMs))
        return 1;
    const uint32_t uiThread = Platform::GetCurrentThreadId();
    Platform::CancelToken stop;
    // The SDL window lives on its own thread; this one runs the windows.
    auto presenterThread = Platform::Thread::Create(
        [&]() -> uint32_t {
            Ui::SdlOptions options;
            options.Zoom = zoom;
            options.Title = "uidemo";
            auto opened = Ui::SdlPresenter::Open(options);
            if (!opened.Ok()) {
                std::fprintf(stderr, "uidemo: %s\n", opened.GetError().c_str());
                Platform::PostThreadMessage(uiThread, Ui::WM_QUIT, 1, 0);
                return 1;
            }
            (void)Ui::Display::Refresh(**opened);
            std::puts("ready");
            std::fflush(stdout);
            if ((*opened)->Run(stop)) // closed by the user
                Platform::PostThreadMessage(uiThread, Ui::WM_QUIT, 0, 0);
            return 0;
        },
        Platform::Thread::StartMode::Running);
    if (!presenterThread.Ok())
        return 1;
    const int code = Ui::RunMessageLoop();
    stop.Cancel();
    presenterThread.Value()->Join(Platform::kInfinite);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Ui::PresenterKind> presenter;
    std::string png = "uidemo.png";
    int zoom = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (option == "--presenter") {
            presenter = Ui::ParsePresenterKind(value);
            if (!presenter)
                return Usage();
        } else if (option == "--size") {
            int width = 0;
            int height = 0;
            if (std::sscanf(value, "%dx%d", &width, &height) != 2 || !Ui::Display::SetScreenSize({width, height}))
                return Usage();
        } else if (option == "--zoom") {
            zoom = std::atoi(value);
            if (zoom < 1 || zoom > 8)
                return Usage();
        } else if (option == "--png") {
            png = value;
        } else {
            return Usage();
        }
    }
    if (Ui::ChoosePresenter(presenter) == Ui::PresenterKind::Sdl)
        return RunSdl(zoom);
    return RunHeadless(png);
}
