// Building and showing a form: the statements of a form of 30 display
// statements (SF, 25 static texts ST, a label text MT, a push button PB, a
// moving text BT and a bar-code input BI)
// run as the runtime runs them: the bench thread stands for the interpreter
// (it tokenizes each statement and makes its display instruction), a second
// thread for the user-interface thread (it owns the main window of 240 x 320
// and runs each instruction, sent to it, while the first waits), and the
// deferred show ends the form.
//
//   Form/after_clear:0         from the first statement to the deferred show,
//                              on an empty screen (every control made anew)
//   Form/after_clear:1         the same after a clear of the screen, as a
//                              script's next form comes (the static texts
//                              taken from the pool)
//   FormPainted/after_clear:*  the same with the form painted once shown
//
// Real time per form. After the table the figures are set against the goal
// of 10 ms a form.
#include "display/DisplayFamily.h"
#include "display/IVekScreenHost.h"
#include "display/ScreenMessages.h"
#include "display/TVekScreen.h"

#include "foundation/TVekVariableTable.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowCalls.h"
#include "screen/CVekStyles.h"
#include "screen/TVekDisplayContext.h"
#include "screen/TVekTextGrid.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The statements of the form: the push button stands in place of a second
// label text, so that the form stays at 30 statements.
std::vector<std::string> FormStatements()
{
    std::vector<std::string> statements{"DSF|Order entry|7|1"};
    for (int line = 1; line <= 25; ++line) {
        const int column = line % 2 == 0 ? 1 : 11;
        statements.push_back("DST|" + std::to_string((line + 1) / 2) + "|" + std::to_string(column) +
            "|1|10|3|" + std::to_string(9000 + (line % 16) + 1) + "||Field " + std::to_string(line) + ":");
    }
    statements.push_back("DMT|14|1|N|Customer");
    statements.push_back("DPB|14|11|1|10|3||_GOK|Total");
    statements.push_back("DBT|15|1|1|20|3|||Fresh offers;<!9002!>every day|L|5");
    statements.push_back("DBI|17|1|1|10|3|||A1||3");
    return statements;
}

// The main window: it runs the work the bench thread sends it.
class MainWindow : public Ui::Window {
protected:
    intptr_t Dispatch(const Ui::Message& message) override
    {
        intptr_t result = 0;
        return HandleScreenMessage(message, result) ? result : Ui::Window::Dispatch(message);
    }
};

// The main window as far as the display instructions need it.
class BenchScreenHost : public IVekScreenHost {
public:
    explicit BenchScreenHost(Platform::WindowHandle window)
        : m_window(window)
    {
    }
    [[nodiscard]] Platform::WindowHandle GetWindow() const override { return m_window; }
    void SetBackgroundBrush(uint32_t) override {}
    void SetBackgroundImage(std::wstring_view) override {}
    void SetGrid(std::wstring_view) override {}
    void DropBackgroundImage() override {}
    void SetCaption(std::wstring_view) override {}
    CVekStyles& GetStyles() override { return m_styles; }
    int ShowMessageBox(uint32_t, std::wstring_view, std::wstring_view) override { return 1; }

private:
    Platform::WindowHandle m_window;
    CVekStyles m_styles;
};

// The user-interface thread with the main window and its message loop.
class UserInterfaceThread {
public:
    UserInterfaceThread()
    {
        Platform::Event ready(Platform::ResetMode::Manual, false);
        m_thread = std::thread([this, &ready] {
            if (m_window.Create({L"Main", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}))
                m_handle = m_window.GetHandle();
            ready.Set();
            if (m_handle != Ui::WindowHandle::None)
                (void)Ui::RunMessageLoop();
            m_window.Destroy();
        });
        (void)ready.Wait(Platform::kInfinite);
    }
    ~UserInterfaceThread()
    {
        if (m_handle != Ui::WindowHandle::None)
            RunOnWindowThread(m_handle, [] { Platform::PostQuitMessage(0); });
        m_thread.join();
    }
    UserInterfaceThread(const UserInterfaceThread&) = delete;
    UserInterfaceThread& operator=(const UserInterfaceThread&) = delete;

    [[nodiscard]] Ui::WindowHandle GetWindow() const { return m_handle; }

private:
    MainWindow m_window;
    Ui::WindowHandle m_handle = Ui::WindowHandle::None;
    std::thread m_thread;
};

// Handles what waits in the calling thread's queue (paints among it).
void Pump()
{
    Ui::Message message;
    while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
        (void)Platform::DispatchMessage(message);
}

// One statement as the interpreter runs it: made here, run on the window's
// thread.
void RunStatement(const std::string& statement, TVekVariableTable& variables, TVekDisplayContext& display,
    Ui::WindowHandle window)
{
    TVekDynInstruction instruction(statement);
    TVekTokenList tokens;
    Tokenize(tokens, instruction, TokenizeServices{&variables, nullptr, nullptr});
    const auto* bytes = tokens.GetToken(0).GetData();
    const auto code = static_cast<uint16_t>((bytes[1] << 8) | bytes[2]);
    std::unique_ptr<TVekFunction> function(CreateDisplayFunction(code, tokens, variables, display));
    if (!function)
        throw std::runtime_error("not a display statement: " + statement);
    RunOnWindowThread(window, [&] { (void)function->Run(); });
}

void RunForm(benchmark::State& state, bool painted)
{
    const bool fresh = state.range(0) == 0;
    if (!Ui::Display::SetScreenSize({240, 320})) {
        state.SkipWithError("no screen");
        return;
    }
    TVekTextGrid::Reset();
    UserInterfaceThread ui;
    const Ui::WindowHandle window = ui.GetWindow();
    if (window == Ui::WindowHandle::None) {
        state.SkipWithError("no main window");
        return;
    }
    BenchScreenHost host(window);
    SetScreenHost(&host);
    TVekVariableTable variables;
    TVekDisplayContext display;
    const std::vector<std::string> statements = FormStatements();
    size_t objects = 0;
    for (auto _ : state) {
        for (const std::string& statement : statements)
            RunStatement(statement, variables, display, window);
        SendDeferShowWindow(window, display);
        if (painted)
            RunOnWindowThread(window, Pump);
        state.PauseTiming();
        RunOnWindowThread(window, [&] {
            objects = TVekScreen::Current(display).GetObjects().size();
            if (fresh)
                TVekScreen::Release(display);
            else
                TVekScreen::Current(display).ClearScreenObjects();
            Pump();
        });
        state.ResumeTiming();
    }
    if (objects != statements.size() - 1)
        state.SkipWithError("the form did not get every object");
    state.counters["objects"] = static_cast<double>(objects);
    RunOnWindowThread(window, [&] { TVekScreen::Release(display); });
    SetScreenHost(nullptr);
}

void Form(benchmark::State& state)
{
    RunForm(state, false);
}
void FormPainted(benchmark::State& state)
{
    RunForm(state, true);
}

BENCHMARK(Form)->ArgName("after_clear")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FormPainted)->ArgName("after_clear")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time per iteration (ms) by name.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& Times() const { return m_ms; }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double kGoalMs = 10.0;
    for (const auto& [name, ms] : reporter.Times())
        std::printf("%-36s %7.3f ms a form: %5.1f%% of the %.0f ms goal\n", name.c_str(), ms, 100.0 * ms / kGoalMs,
            kGoalMs);
    benchmark::Shutdown();
    return 0;
}
