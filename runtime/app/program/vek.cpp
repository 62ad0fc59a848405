// vek: the runtime program. Runs the application of a terminal root headless
// (tests, CI: the script runs to its end and the program exits with a status)
// or in a desktop window. `vek --help` tells the options and exit statuses.
#include "app/CVekRuntime.h"
#include "app/ExitStatus.h"
#include "app/RuntimeControlChannel.h"
#include "app/RuntimeOptions.h"

#include "foundation/MainWindow.h"
#include "platform/Clock.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/ui/Display.h"
#include "platform/ui/HeadlessPresenter.h"
#include "platform/ui/SdlPresenter.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// A box the runtime shows itself, as one block on stderr: the caption, then
// each line of the text indented (a script error's message, its program and
// line, its tokens).
void WriteBoxToStderr(std::wstring_view caption, std::wstring_view text)
{
    std::string block = "vek: " + Platform::WideToUtf8(caption) + "\n";
    std::wstring line;
    auto flush = [&] {
        if (!line.empty())
            block += "  " + Platform::WideToUtf8(line) + "\n";
        line.clear();
    };
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\n')
            flush();
        else
            line += c;
    }
    flush();
    std::fputs(block.c_str(), stderr);
    std::fflush(stderr);
}

// Runs the application object from start-up to shutdown; its exit status.
int RunRuntime(const RuntimeOptions& options, bool splash, std::function<void()> onInstanceHeld = {})
{
    CVekRuntime runtime(Platform::Utf8ToWide(options.CommandLine), L"vek");
    runtime.SetSplashShown(splash);
    runtime.SetInstanceHeldHook(std::move(onInstanceHeld));
    // A headless run has nobody to close a box: its own boxes go to stderr,
    // and a fatal one ends the run at once rather than after its time-out.
    if (!splash)
        runtime.SetOwnBoxReporter(&WriteBoxToStderr);
    if (options.FailOnError)
        runtime.SetErrorBoxHold(CVekRuntime::ErrorBoxHold::EndOnAnyError);
    else if (!splash)
        runtime.SetErrorBoxHold(CVekRuntime::ErrorBoxHold::EndOnFatal);
    if (!runtime.InitInstance()) {
        std::fprintf(stderr, "vek: another runtime runs on the terminal root %s\n",
            Platform::GetTerminalRoot().string().c_str());
        return runtime.ExitInstance(kExitAlreadyRunning);
    }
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

// A terminal root holds the runtime's base folder ("Program Files/VEK", or
// the one the command line names): a mistyped --root must not become a new
// terminal with folders written into it. --create makes a root.
bool CheckTerminalRoot(const RuntimeOptions& options)
{
    const std::filesystem::path root = Platform::GetTerminalRoot();
    std::error_code error;
    if (options.Create && !std::filesystem::exists(root, error))
        (void)std::filesystem::create_directories(root, error);
    if (!std::filesystem::is_directory(root, error)) {
        std::fprintf(stderr, "vek: the terminal root %s is no folder%s\n", root.c_str(),
            options.Create ? " and cannot be made one" : "");
        return false;
    }
    if (options.Create)
        return true;
    const std::wstring base = CVekRuntime::BaseFolderOf(Platform::Utf8ToWide(options.CommandLine));
    auto host = Platform::ToHostPath(base);
    if (host.Ok() && std::filesystem::is_directory(host.Value(), error))
        return true;
    std::fprintf(stderr,
        "vek: %s is not a terminal root: it holds no \"%s\" (give --create to make one there)\n",
        root.c_str(), Platform::WideToUtf8(base).c_str());
    return false;
}

int RunWindow(const RuntimeOptions& options)
{
    Platform::CancelToken stop;
    // The SDL window lives on its own thread; this one runs the windows once
    // the window is open (without a usable display the run ends at once).
    std::promise<bool> opening;
    std::future<bool> opened = opening.get_future();
    auto presenterThread = Platform::Thread::Create(
        [&]() -> uint32_t {
            Ui::SdlOptions sdl;
            sdl.Zoom = 2;
            sdl.Title = "VEK";
            auto presenter = Ui::SdlPresenter::Open(sdl);
            if (!presenter.Ok()) {
                std::fprintf(stderr, "vek: no window (%s); --presenter headless runs without a display\n",
                    presenter.GetError().c_str());
                opening.set_value(false);
                return 1;
            }
            opening.set_value(true);
            (void)Ui::Display::Refresh(**presenter);
            if ((*presenter)->Run(stop)) // closed by the user: the runtime stops as on STOP
                (void)Platform::PostMessage(GetMainWindowHandle(), Ui::WM_CLOSE, 0, 0);
            return 0;
        },
        Platform::Thread::StartMode::Running);
    if (!presenterThread.Ok())
        return kExitFatal;
    if (!opened.get()) {
        (void)presenterThread.Value()->Join(Platform::kInfinite);
        return kExitFatal;
    }
    const int status = RunWithControlChannel(options, true);
    stop.Cancel();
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
        if (!options.Create && !std::filesystem::is_directory(*options.Root, error)) {
            std::fprintf(stderr, "vek: the terminal root %s is no folder (give --create to make one there)\n",
                options.Root->c_str());
            return kExitBadCommandLine;
        }
        Platform::SetTerminalRoot(std::filesystem::absolute(*options.Root, error));
    }
    if (!CheckTerminalRoot(options))
        return kExitBadCommandLine;
    if (options.ManualClock)
        Platform::UseManualClock(0);
    if (Ui::ChoosePresenter(options.Presenter) == Ui::PresenterKind::Sdl)
        return RunWindow(options);
    return RunWithControlChannel(options, false);
}
