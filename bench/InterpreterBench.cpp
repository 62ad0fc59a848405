// The interpreter's hot path, in one run with its peers:
//   ScriptLoop/*   statements per second of the same counted loop (a copy, an
//                  expression, a condition, a conditional copy, the loop
//                  step) run by the real interpreter thread over system.sys
//                  in a temporary terminal root, by tclsh (in a proc) and by
//                  lua5.4 (locals), each peer a process on a generated script
//                  file;
//   Straight/*     statements per second of one statement kind repeated on
//                  99 lines of a loop body (comment, VMV, VEV, BIF) and of a
//                  BLP that jumps to itself;
//   ExpressionToken ns per ":==" token as the tokenizer meets it (parse and
//                  evaluate inside Tokenize);
//   TokenizeLine/* throughput on long lines: plain text, full of "\hh"
//                  escapes, full of "&" references, and both mixed.
//
// Every runner is timed the same way: the wall time of a whole run of n
// rounds less that of a run of one round, so that start-up (a process, the
// interpreter's thread, loading the script) is left out and only the loop
// counts. A faster peer runs more rounds (its scale), so that its loop lasts
// long against the noise of starting a process. The statements credited are those each runner executes in those
// extra rounds, counted as its own commands (Tcl's expr and the loop's exit
// test are commands of their own; so is Lua's exit test). Every run checks
// the loop's result and its counter against what the count gives; the count
// is moved up until the result differs from the variables' initial values.
// Prints the statements per second and the ratios after the table.
// VEK_BENCH_LOOP=<n> changes the loop's count (a profile uses 50000);
// VEK_BENCH_ONLY=vek runs our loop alone (for a profiler).
#include "BenchScriptHost.h"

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// --- The counted loop -----------------------------------------------------------

// The loop's result after count rounds.
int64_t LoopResult(int64_t count)
{
    int64_t a1 = 0;
    for (int64_t a0 = 0; a0 < count; ++a0)
        a1 = (a1 + a0) % 1000;
    return a1;
}

// The rounds of a runner of scale times the base count.
int64_t LoopCount(int64_t scale = 1)
{
    int64_t count = 1000000;
    if (const char* text = std::getenv("VEK_BENCH_LOOP")) {
        const long long value = std::atoll(text);
        if (value > 1)
            count = value;
    }
    count *= scale;
    // A result of 0 is also what a loop that never ran would leave.
    while (LoopResult(count) == 0)
        ++count;
    return count;
}

// Rounds in which the condition holds (the conditional copy runs).
int64_t LowRounds(int64_t count)
{
    int64_t a1 = 0;
    int64_t low = 0;
    for (int64_t a0 = 0; a0 < count; ++a0) {
        a1 = (a1 + a0) % 1000;
        low += a1 < 500 ? 1 : 0;
    }
    return low;
}

// A runner of the loop: its script for a count, the statements it executes
// (its own commands) for a count, and how many times the base count it runs.
struct Runner {
    const char* Name;
    std::string (*Script)(int64_t count);
    int64_t (*Statements)(int64_t count);
    int64_t Scale;
};

// Ours: two set-ups, then per round the copy, the expression, the condition
// and the loop step, plus the copy when the condition holds. The label line
// runs once.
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

int64_t VekStatements(int64_t count)
{
    return 3 + 4 * count + LowRounds(count);
}

// Tcl: per round set, set, expr, if, incr, if (the exit test), plus the set
// when the condition holds, plus the break of the last round.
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
           "  return \"$a1 $a0\"\n"
           "}\n"
           "puts [run "
        + std::to_string(count) + "]\n";
}

int64_t TclStatements(int64_t count)
{
    return 2 + 6 * count + LowRounds(count) + 1;
}

// Lua: per round two assignments, the if, the increment and the until test,
// plus the assignment when the condition holds.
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
           "  return a1, a0\n"
           "end\n"
           "local r, c = run("
        + std::to_string(count) + ")\n"
                                  "io.write(string.format('%d %d\\n', r, c))\n";
}

int64_t LuaStatements(int64_t count)
{
    return 1 + 5 * count + LowRounds(count);
}

// Statements per second of the best run of each name, for the summary.
std::map<std::string, double>& Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

// One timed run: the wall time, and the loop's result and counter as the
// runner printed them (ours: variables A1 and A0), or an error.
struct RunOutcome {
    double Seconds = 0;
    std::string Result;
    std::string Counter;
    std::string Error;
};

// The runs of count rounds and of one round; the difference credited.
void RecordRate(benchmark::State& state, const std::string& name, const RunOutcome& full, const RunOutcome& one,
    int64_t statements)
{
    const double seconds = full.Seconds - one.Seconds;
    if (seconds <= 0) {
        state.SkipWithError("the loop took no time");
        return;
    }
    state.SetIterationTime(seconds);
    const double rate = static_cast<double>(statements) / seconds;
    state.counters["statements_per_s"] = rate;
    double& best = Rates()[name];
    best = std::max(best, rate);
}

using VekBench::BenchShell;
using VekBench::TemporaryFolder;

// --- Ours: the interpreter thread -------------------------------------------------

// Runs a script as system.sys on the interpreter thread until it ends.
RunOutcome RunVek(const std::string& script)
{
    RunOutcome outcome;
    TemporaryFolder root;
    {
        const VekBench::ScriptRoot terminal(root, script);
        BenchShell shell;
        const auto start = std::chrono::steady_clock::now();
        TVekInterpreter interpreter(shell);
        interpreter.Start();
        const bool ended = shell.RunUntilQuit();
        outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ended || shell.Boxes() != 0)
            outcome.Error = "the script did not run to its end without errors";
        outcome.Result = interpreter.GetVariables().GetVariableByName("A1")->GetText();
        outcome.Counter = interpreter.GetVariables().GetVariableByName("A0")->GetText();
    }
    return outcome;
}

// Runs a peer on a script file; it prints the loop's result and counter.
RunOutcome RunPeer(const std::string& program, const std::string& script)
{
    RunOutcome outcome;
    TemporaryFolder folder;
    folder.Write("loop.script", script);
    const std::string command = program + " " + (folder.Path() / "loop.script").string() + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        outcome.Error = program + " did not start";
        return outcome;
    }
    char output[128] = {};
    const size_t got = std::fread(output, 1, sizeof output - 1, pipe);
    const int status = pclose(pipe);
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0 || got == 0) {
        outcome.Error = program + " is not installed (scripts/setup.sh installs it)";
        return outcome;
    }
    char result[64] = {};
    char counter[64] = {};
    if (std::sscanf(output, "%63s %63s", result, counter) != 2)
        outcome.Error = program + " printed no result";
    outcome.Result = result;
    outcome.Counter = counter;
    return outcome;
}

// The error of a run whose result or counter is not what count rounds give
// (a counter compares as a number: ours may be written with decimals).
std::string CheckLoop(const RunOutcome& run, int64_t count)
{
    if (!run.Error.empty())
        return run.Error;
    const std::string expected = std::to_string(LoopResult(count));
    if (run.Result != expected)
        return "wrong result " + run.Result + ", expected " + expected;
    if (std::strtod(run.Counter.c_str(), nullptr) != static_cast<double>(count))
        return "wrong counter " + run.Counter + ", expected " + std::to_string(count);
    return {};
}

// The runs of count rounds and of one round, each the fastest of a few when
// they are short (start-up noise of a process is then of the loop's size).
template <typename Run, typename Check>
bool TimePair(benchmark::State& state, Run run, Check check, int64_t count, RunOutcome& one, RunOutcome& full)
{
    double spent = 0;
    for (int repeat = 0; repeat < 5 && spent < 1.0; ++repeat) {
        const RunOutcome shortRun = run(1);
        const RunOutcome longRun = run(count);
        for (const auto& [outcome, rounds] : {std::pair{&shortRun, int64_t{1}}, std::pair{&longRun, count}}) {
            const std::string error = check(*outcome, rounds);
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return false;
            }
        }
        if (repeat == 0 || shortRun.Seconds < one.Seconds)
            one = shortRun;
        if (repeat == 0 || longRun.Seconds < full.Seconds)
            full = longRun;
        spent += shortRun.Seconds + longRun.Seconds;
    }
    return true;
}

void RunnerLoop(benchmark::State& state, const Runner& runner)
{
    const bool ours = std::string(runner.Name) == "vek";
    auto run = [&](int64_t count) {
        return ours ? RunVek(runner.Script(count)) : RunPeer(runner.Name, runner.Script(count));
    };
    const int64_t count = LoopCount(runner.Scale);
    state.counters["rounds"] = static_cast<double>(count);
    for (auto _ : state) {
        RunOutcome one;
        RunOutcome full;
        if (!TimePair(state, run, CheckLoop, count, one, full))
            return;
        RecordRate(state, runner.Name, full, one, runner.Statements(count) - runner.Statements(1));
    }
}

// --- Straight runs of one statement kind ----------------------------------------------

// A loop body of 99 lines of the same statement (rounds of 100 statements
// with the loop step); the BLP case is a loop step alone that jumps to its
// own line.
struct StraightCase {
    const char* Name;
    const char* Line; // empty: the BLP case
};

const StraightCase kStraight[] = {
    {"comment", "* a comment line"},
    {"VMV", "VMV|A2|abc"},
    {"VEV", "VEV|A1|(&A1+7)%1000"},
    {"BIF", "BIF|&A2|=|abc|+1|+1"},
    {"BLP", ""},
};

std::string StraightScript(const StraightCase& kind, int64_t rounds)
{
    std::string script = "VMV|A0|0\r\nVMV|A1|0\r\nVMV|A2|abc\r\n";
    if (*kind.Line == 0)
        return script + "BLP|A0|1|<|" + std::to_string(rounds) + "|4\r\n";
    script += "BLB|top\r\n";
    for (int i = 0; i < 99; ++i)
        script += std::string(kind.Line) + "\r\n";
    return script + "BLP|A0|1|<|" + std::to_string(rounds) + "|top\r\n";
}

int64_t StraightStatements(const StraightCase& kind, int64_t rounds)
{
    return *kind.Line == 0 ? rounds : 100 * rounds;
}

void StraightRun(benchmark::State& state, const StraightCase& kind)
{
    // About as many statements as the loop.
    const int64_t rounds = *kind.Line == 0 ? LoopCount() : std::max<int64_t>(LoopCount() / 100, 2);
    auto run = [&](int64_t count) { return RunVek(StraightScript(kind, count)); };
    auto check = [](const RunOutcome& outcome, int64_t count) -> std::string {
        if (!outcome.Error.empty())
            return outcome.Error;
        if (std::strtod(outcome.Counter.c_str(), nullptr) != static_cast<double>(count))
            return "wrong counter " + outcome.Counter;
        return {};
    };
    for (auto _ : state) {
        RunOutcome one;
        RunOutcome full;
        if (!TimePair(state, run, check, rounds, one, full))
            return;
        RecordRate(state, std::string("straight ") + kind.Name, full, one,
            StraightStatements(kind, rounds) - StraightStatements(kind, 1));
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

const Runner kRunners[] = {
    {"vek", VekScript, VekStatements, 1},
    {"tclsh", TclScript, TclStatements, 4},
    {"lua5.4", LuaScript, LuaStatements, 20},
};

void Register()
{
    const char* only = std::getenv("VEK_BENCH_ONLY");
    for (const Runner& runner : kRunners) {
        if (only != nullptr && std::string(only) != runner.Name)
            continue;
        benchmark::RegisterBenchmark((std::string("ScriptLoop/") + runner.Name).c_str(),
            [&runner](benchmark::State& s) { RunnerLoop(s, runner); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    if (only != nullptr)
        return;
    for (const StraightCase& kind : kStraight)
        benchmark::RegisterBenchmark((std::string("Straight/") + kind.Name).c_str(),
            [&kind](benchmark::State& s) { StraightRun(s, kind); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ExpressionToken", ExpressionToken);
    for (const LineCase& line : kLines)
        benchmark::RegisterBenchmark((std::string("TokenizeLine/") + line.Name).c_str(),
            [&line](benchmark::State& s) { TokenizeLine(s, line); });
}

void PrintRatios()
{
    std::printf("\nLoop of %lld rounds and more for the faster peers (ratio: their rate over ours)\n",
        static_cast<long long>(LoopCount()));
    const auto ours = Rates().find("vek");
    for (const Runner& runner : kRunners) {
        const auto it = Rates().find(runner.Name);
        if (it == Rates().end()) {
            std::printf("  %-16s n/a\n", runner.Name);
            continue;
        }
        if (ours != Rates().end() && it != ours)
            std::printf("  %-16s %12.0f statements/s   ratio %.2f\n", runner.Name, it->second,
                it->second / ours->second);
        else
            std::printf("  %-16s %12.0f statements/s\n", runner.Name, it->second);
    }
    for (const StraightCase& kind : kStraight) {
        const auto it = Rates().find(std::string("straight ") + kind.Name);
        if (it != Rates().end())
            std::printf("  straight %-7s %12.0f statements/s\n", kind.Name, it->second);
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
