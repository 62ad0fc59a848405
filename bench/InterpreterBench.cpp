// The interpreter's hot path, in one run with its peers:
//   ScriptLoop/*   statements per second of the same counted loop (a copy, an
//                  expression, a condition, a conditional copy, the loop
//                  step) run by the real interpreter thread over system.sys
//                  in a temporary terminal root, by tclsh (in a proc) and by
//                  lua5.4 (locals), each peer a process on a generated script
//                  file that times its own loop;
//   ExpressionToken ns per ":==" token as the tokenizer meets it (parse and
//                  evaluate inside Tokenize);
//   TokenizeLine/* throughput on long lines: plain text, full of "\hh"
//                  escapes, full of "&" references, and both mixed.
// Prints the statements per second and the ratios after the table.
// VEK_BENCH_LOOP=<n> changes the loop's count (a profile uses 50000).
#include "interpreter/CExpressionParser.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/MainWindow.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// --- The counted loop -----------------------------------------------------------

int64_t LoopCount()
{
    if (const char* text = std::getenv("VEK_BENCH_LOOP")) {
        const long long value = std::atoll(text);
        if (value > 0)
            return value;
    }
    return 1000000;
}

// What every runner must print as the loop's result, and the statements it
// executes: two set-ups, then per round the copy, the expression, the
// condition and the loop step, plus the copy when the condition holds. The
// label line is not counted (no peer has one).
struct LoopFacts {
    int64_t Result = 0;
    int64_t Statements = 0;
};

LoopFacts Expected(int64_t count)
{
    LoopFacts facts;
    facts.Statements = 2;
    int64_t a1 = 0;
    for (int64_t a0 = 0; a0 < count; ++a0) {
        a1 = (a1 + a0) % 1000;
        facts.Statements += a1 < 500 ? 5 : 4;
    }
    facts.Result = a1;
    return facts;
}

std::string VekScript(int64_t count)
{
    return "VMV|A0|0\r\n"
           "VMV|A1|0\r\n"
           "BLB|top\r\n"
           "VMV|A2|&A0\r\n"
           "VEV|A1|(&A1+&A0)%1000\r\n"
           "BIF|&A1|<|500|+1|+2\r\n"
           "VMV|A3|low\r\n"
           "BLP|A0|1|<|"
        + std::to_string(count) + "|top\r\n";
}

std::string TclScript(int64_t count)
{
    return "proc run {n} {\n"
           "  set a0 0; set a1 0\n"
           "  while 1 {\n"
           "    set a2 $a0\n"
           "    set a1 [expr {($a1+$a0)%1000}]\n"
           "    if {$a1 < 500} { set a3 low }\n"
           "    incr a0\n"
           "    if {!($a0 < $n)} break\n"
           "  }\n"
           "  return $a1\n"
           "}\n"
           "set t [clock microseconds]\n"
           "set r [run "
        + std::to_string(count)
        + "]\n"
          "puts \"$r [expr {[clock microseconds] - $t}]\"\n";
}

std::string LuaScript(int64_t count)
{
    return "local function run(n)\n"
           "  local a0, a1, a2, a3 = 0, 0, 0, ''\n"
           "  repeat\n"
           "    a2 = a0\n"
           "    a1 = (a1 + a0) % 1000\n"
           "    if a1 < 500 then a3 = 'low' end\n"
           "    a0 = a0 + 1\n"
           "  until not (a0 < n)\n"
           "  return a1\n"
           "end\n"
           "local t = os.clock()\n"
           "local r = run("
        + std::to_string(count)
        + ")\n"
          "io.write(string.format('%d %d\\n', r, math.floor((os.clock() - t) * 1e6)))\n";
}

// Seconds per runner, best of the run, and the results they printed.
struct LoopRecord {
    double Seconds = 0;
    std::string Result;
};
std::map<std::string, LoopRecord>& LoopRecords()
{
    static std::map<std::string, LoopRecord> records;
    return records;
}

void RecordLoop(benchmark::State& state, const std::string& name, double seconds, const std::string& result)
{
    const LoopFacts facts = Expected(LoopCount());
    state.SetIterationTime(seconds);
    state.counters["statements_per_s"] = static_cast<double>(facts.Statements) / seconds;
    if (result != std::to_string(facts.Result)) {
        state.SkipWithError(("wrong result " + result + ", expected " + std::to_string(facts.Result)).c_str());
        return;
    }
    auto [it, inserted] = LoopRecords().emplace(name, LoopRecord{seconds, result});
    if (!inserted && seconds < it->second.Seconds)
        it->second = LoopRecord{seconds, result};
}

// A temporary folder removed at exit of the scope.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = folder;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }
    void Write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    std::filesystem::path m_path;
};

// --- Ours: the interpreter thread -------------------------------------------------

// The application shell as far as the loop needs it: a main window on the
// bench thread that receives the quit message, a parser, counted boxes.
class BenchShell : public IVekInterpreterHost, public Platform::MessageHandler {
public:
    BenchShell() : m_parser(nullptr)
    {
        m_parser.BuildFunctionTable();
        m_window = Platform::RegisterWindow(*this);
        SetMainWindowHandle(m_window);
    }
    ~BenchShell() override
    {
        SetMainWindowHandle(Platform::WindowHandle::None);
        Platform::UnregisterWindow(m_window);
    }
    void ShowMessageBox(uint32_t, std::wstring_view, std::wstring_view, uint32_t, bool,
        std::span<Platform::Event* const>) override
    {
        std::lock_guard lock(m_lock);
        ++m_boxes;
    }
    CExpressionParser* GetExpressionParser() override { return &m_parser; }
    intptr_t HandleMessage(const Platform::Message&) override { return 0; }

    bool RunUntilQuit()
    {
        for (;;) {
            Platform::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
                if (message.Number == Platform::kQuitMessage && message.Target == m_window)
                    return true;
                Platform::DispatchMessage(message);
            }
            if (Platform::WaitMessage(600000) != Platform::WaitResult::Signaled)
                return false;
        }
    }
    int Boxes()
    {
        std::lock_guard lock(m_lock);
        return m_boxes;
    }

private:
    std::mutex m_lock;
    int m_boxes = 0;
    CExpressionParser m_parser;
    Platform::WindowHandle m_window;
};

void OursLoop(benchmark::State& state)
{
    for (auto _ : state) {
        TemporaryFolder root;
        root.Write("Program Files/VEK/System/system.sys", VekScript(LoopCount()));
        std::filesystem::create_directories(root.Path() / "Program Files/VEK/Runtime");
        std::filesystem::create_directories(root.Path() / "Program Files/VEK/Projects/Default");
        const std::filesystem::path previousRoot = Platform::GetTerminalRoot();
        Platform::SetTerminalRoot(root.Path());
        SetBaseFolder(kDefaultBaseFolder);
        std::string result;
        double seconds = 0;
        {
            BenchShell shell;
            TVekInterpreter interpreter(shell);
            const auto start = std::chrono::steady_clock::now();
            interpreter.Start();
            const bool ended = shell.RunUntilQuit();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ended || shell.Boxes() != 0) {
                Platform::SetTerminalRoot(previousRoot);
                state.SkipWithError("the script did not run to its end without errors");
                return;
            }
            result = interpreter.GetVariables().GetVariableByName("A1")->GetText();
        }
        Platform::SetTerminalRoot(previousRoot);
        RecordLoop(state, "vek", seconds, result);
    }
}

// --- Peers: processes on generated script files ---------------------------------------

void PeerLoop(benchmark::State& state, const std::string& name, const std::string& program,
    const std::string& script)
{
    for (auto _ : state) {
        TemporaryFolder folder;
        folder.Write("loop.script", script);
        const std::string command = program + " " + (folder.Path() / "loop.script").string() + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError((program + " did not start").c_str());
            return;
        }
        char output[128] = {};
        const size_t got = std::fread(output, 1, sizeof output - 1, pipe);
        if (pclose(pipe) != 0 || got == 0) {
            state.SkipWithError((program + " is not installed (scripts/setup.sh installs it)").c_str());
            return;
        }
        char result[64] = {};
        long long microseconds = 0;
        if (std::sscanf(output, "%63s %lld", result, &microseconds) != 2 || microseconds <= 0) {
            state.SkipWithError((program + " printed no result").c_str());
            return;
        }
        RecordLoop(state, name, static_cast<double>(microseconds) / 1e6, result);
    }
}

// --- Tokenizer ------------------------------------------------------------------

struct TokenizerFixture {
    TokenizerFixture()
        : Parser(&Variables)
    {
        Variables.GetVariable(100)->SetBytes("17.5"); // A0
        Variables.GetVariable(101)->SetBytes("ABCDEFGH"); // A1
        Variables.GetVariable(110)->SetBytes("x"); // B0
    }
    TVekVariableTable Variables;
    CExpressionParser Parser;
    TVekTokenList Tokens;
};

TokenizerFixture& SharedTokenizer()
{
    static TokenizerFixture fixture;
    return fixture;
}

// A program line of about 1000 bytes: "VMV" and tokens of pieces repeated.
std::string LongLine(const std::string& piece)
{
    std::string line = "VMV";
    while (line.size() + piece.size() + 1 < 1000)
        line += "|" + piece;
    return line;
}

struct LineCase {
    const char* Name;
    const char* Piece;
};

const LineCase kLines[] = {
    {"plain", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
    {"escapes", "\\41\\42\\7C\\0D\\0A\\30\\31\\32\\33\\34"},
    {"references", "&A0&A1&B0&A0&A1&B0&A0&A1"},
    {"mixed", "\\41&A0\\7C&A1-\\0D\\0A&B0:\\20&A0"},
};

void TokenizeLine(benchmark::State& state, const LineCase& line)
{
    TokenizerFixture& f = SharedTokenizer();
    const TVekDynInstruction statement(LongLine(line.Piece));
    const TokenizeServices services{&f.Variables, &f.Parser, nullptr};
    for (auto _ : state) {
        Tokenize(f.Tokens, statement, services);
        benchmark::DoNotOptimize(f.Tokens.GetCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * statement.GetLength());
}

void ExpressionToken(benchmark::State& state)
{
    TokenizerFixture& f = SharedTokenizer();
    const TVekDynInstruction statement(std::string_view("VMV|A2|:==(&A0*3+7)%11"));
    const TokenizeServices services{&f.Variables, &f.Parser, nullptr};
    for (auto _ : state) {
        Tokenize(f.Tokens, statement, services);
        benchmark::DoNotOptimize(f.Tokens.GetCount());
    }
}

void Register()
{
    benchmark::RegisterBenchmark("ScriptLoop/vek", OursLoop)->Iterations(1)->UseManualTime()->Unit(
        benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScriptLoop/tclsh", [](benchmark::State& s) {
        PeerLoop(s, "tclsh", "tclsh", TclScript(LoopCount()));
    })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScriptLoop/lua5.4", [](benchmark::State& s) {
        PeerLoop(s, "lua5.4", "lua5.4", LuaScript(LoopCount()));
    })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ExpressionToken", ExpressionToken);
    for (const LineCase& line : kLines)
        benchmark::RegisterBenchmark((std::string("TokenizeLine/") + line.Name).c_str(),
            [&line](benchmark::State& s) { TokenizeLine(s, line); });
}

void PrintRatios()
{
    const LoopFacts facts = Expected(LoopCount());
    std::printf("\nLoop of %lld rounds, %lld statements (ratio > 1: ours is faster)\n",
        static_cast<long long>(LoopCount()), static_cast<long long>(facts.Statements));
    const auto ours = LoopRecords().find("vek");
    for (const char* name : {"vek", "tclsh", "lua5.4"}) {
        const auto it = LoopRecords().find(name);
        if (it == LoopRecords().end()) {
            std::printf("  %-7s n/a\n", name);
            continue;
        }
        const double rate = static_cast<double>(facts.Statements) / it->second.Seconds;
        if (ours != LoopRecords().end() && it != ours)
            std::printf("  %-7s %12.0f statements/s   %8.1f ms   ratio %.3f\n", name, rate,
                it->second.Seconds * 1e3, it->second.Seconds / ours->second.Seconds);
        else
            std::printf("  %-7s %12.0f statements/s   %8.1f ms\n", name, rate, it->second.Seconds * 1e3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
