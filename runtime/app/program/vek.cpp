// vek: the runtime program. Runs the application of a terminal root headless
// (tests, CI: the script runs to its end and the program exits with a status)
// or in a desktop window. `vek --help` tells the options and exit statuses.
#include "app/CVekRuntime.h"
#include "app/ExitStatus.h"
#include "app/RuntimeControlChannel.h"
#include "app/RuntimeOptions.h"

#include "foundation/MainWindow.h"
#include "platform/Clock.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/ui/Display.h"
#include "platform/ui/HeadlessPresenter.h"
#include "platform/ui/SdlPresenter.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Runs the application object from start-up to shutdown; its exit status.
int RunRuntime(const RuntimeOptions& options, bool splash, std::function<void()> onInstanceHeld = {})
{
    CVekRuntime runtime(Platform::Utf8ToWide(options.CommandLine), L"vek");
    runtime.SetSplashShown(splash);
    runtime.SetInstanceHeldHook(std::move(onInstanceHeld));
    if (!runtime.InitInstance())
        return runtime.ExitInstance(kExitAlreadyRunning);
    return runtime.ExitInstance(runtime.Run());
}

// Runs the runtime with its control channel open once it holds the terminal
// root: tests and `veksim` drive the window's runtime as they drive a
// headless one. The channel's screenshots are composed for it alone, so they
// never take damage a window still has to show.
int RunWithControlChannel(const RuntimeOptions& options, bool splash)
{
    Ui::HeadlessPresenter screenshots;
    RuntimeControlChannel channel(screenshots);
    const int status = RunRuntime(options, splash, [&channel] {
        if (!channel.Start())
            std::fputs("vek: the control channel could not be opened\n", stderr);
    });
    channel.Stop();
    return status;
}

int RunWindow(const RuntimeOptions& options)
{
    Platform::CancelToken stop;
    // The SDL window lives on its own thread; this one runs the windows.
    auto presenterThread = Platform::Thread::Create(
        [&]() -> uint32_t {
            Ui::SdlOptions sdl;
            sdl.Zoom = 2;
            sdl.Title = "VEK";
            auto opened = Ui::SdlPresenter::Open(sdl);
            if (!opened.Ok()) {
                std::fprintf(stderr, "vek: %s\n", opened.GetError().c_str());
                return 1;
            }
            (void)Ui::Display::Refresh(**opened);
            if ((*opened)->Run(stop)) // closed by the user: the runtime stops as on STOP
                (void)Platform::PostMessage(GetMainWindowHandle(), Ui::WM_CLOSE, 0, 0);
            return 0;
        },
        Platform::Thread::StartMode::Running);
    const int status = RunWithControlChannel(options, true);
    stop.Cancel();
    if (presenterThread.Ok())
        (void)presenterThread.Value()->Join(Platform::kInfinite);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const RuntimeOptionsResult parsed = ParseRuntimeOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "vek: %s\n%s", parsed.Error.c_str(), RuntimeUsage().c_str());
        return kExitBadCommandLine;
    }
    const RuntimeOptions& options = parsed.Options;
    if (options.Help) {
        std::fputs(RuntimeUsage().c_str(), stdout);
        return kExitEnded;
    }
    if (options.Root) {
        std::error_code error;
        if (!std::filesystem::is_directory(*options.Root, error)) {
            std::fprintf(stderr, "vek: the terminal root %s is no folder\n", options.Root->c_str());
            return kExitBadCommandLine;
        }
        Platform::SetTerminalRoot(std::filesystem::absolute(*options.Root));
    }
    if (options.ManualClock)
        Platform::UseManualClock(0);
    if (Ui::ChoosePresenter(options.Presenter) == Ui::PresenterKind::Sdl)
        return RunWindow(options);
    return RunWithControlChannel(options, false);
}
