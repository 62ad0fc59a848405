// The interpreter's hot path, in one run with its peers:
//   ScriptLoop     statements per second of the same counted loop (a copy, an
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
// long against the noise of starting a process. The loop's work is counted
// alike for every runner: the statements of our loop (the set-ups, then per
// round the copy, the expression, the condition and the loop step, and the
// conditional copy when it runs), whatever commands a peer needs for them.
// The runners take turns, kPairs times (ours, then each peer), and each
// rate is the median of its turns; a peer's ratio is the median of its
// turns' ratios to ours in the same round of turns. Every run checks the
// four variables of the loop against what the count gives; the count is
// moved up until the result differs from the variables' initial values.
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

// Turns each runner takes (short and long run each).
constexpr int kPairs = 5;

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

// The loop's work for a count, the same for every runner: three set-ups,
// per round the copy, the expression, the condition and the loop step, and
// the copy when the condition holds.
int64_t LoopWork(int64_t count)
{
    return 3 + 4 * count + LowRounds(count);
}

// A runner of the loop: its script for a count and how many times the base
// count it runs. Each leaves a0 (the counter), a1 (the result), a2 (the
// last copy) and a3 ("low" once the condition held, else "none").
struct Runner {
    const char* Name;
    std::string (*Script)(int64_t count);
    int64_t Scale;
};

std::string VekScript(int64_t count)
{
    return "VMV|A0|0\r\n"
           "VMV|A1|0\r\n"
           "VMV|A3|none\r\n"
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
           "  set a0 0; set a1 0; set a3 none\n"
           "  while 1 {\n"
           "    set a2 $a0\n"
           "    set a1 [expr {($a1+$a0)%1000}]\n"
           "    if {$a1 < 500} { set a3 low }\n"
           "    incr a0\n"
           "    if {!($a0 < $n)} break\n"
           "  }\n"
           "  return \"$a1 $a0 $a2 $a3\"\n"
           "}\n"
           "puts [run "
        + std::to_string(count) + "]\n";
}

std::string LuaScript(int64_t count)
{
    return "local function run(n)\n"
           "  local a0, a1, a2, a3 = 0, 0, 0, 'none'\n"
           "  repeat\n"
           "    a2 = a0\n"
           "    a1 = (a1 + a0) % 1000\n"
           "    if a1 < 500 then a3 = 'low' end\n"
           "    a0 = a0 + 1\n"
           "  until not (a0 < n)\n"
           "  return a1, a0, a2, a3\n"
           "end\n"
           "local r, c, l, t = run("
        + std::to_string(count) + ")\n"
                                  "io.write(string.format('%d %d %d %s\\n', r, c, l, t))\n";
}

// Statements per second (the median of the turns) of each name, and each
// peer's median ratio to ours, for the summary.
std::map<std::string, double>& Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}
std::map<std::string, double>& Ratios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One timed run: the wall time, and the loop's variables as the runner
// printed them (ours: A1, A0, A2, A3), or an error.
struct RunOutcome {
    double Seconds = 0;
    std::string Values[4]; // result, counter, last copy, the condition's mark
    std::string Error;
};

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
        const char* names[] = {"A1", "A0", "A2", "A3"};
        for (int i = 0; i < 4; ++i)
            outcome.Values[i] = interpreter.GetVariables().GetVariableByName(names[i])->GetText();
    }
    return outcome;
}

// Runs a peer on a script file; it prints the loop's four variables.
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
    char output[256] = {};
    const size_t got = std::fread(output, 1, sizeof output - 1, pipe);
    const int status = pclose(pipe);
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0 || got == 0) {
        outcome.Error = program + " is not installed (scripts/setup.sh installs it)";
        return outcome;
    }
    char values[4][64] = {};
    if (std::sscanf(output, "%63s %63s %63s %63s", values[0], values[1], values[2], values[3]) != 4)
        outcome.Error = program + " printed no result";
    for (int i = 0; i < 4; ++i)
        outcome.Values[i] = values[i];
    return outcome;
}

// The error of a run whose variables are not what count rounds give (the
// numbers compare as numbers: ours may be written with decimals).
std::string CheckLoop(const RunOutcome& run, int64_t count)
{
    if (!run.Error.empty())
        return run.Error;
    const std::string expected[4] = {std::to_string(LoopResult(count)), std::to_string(count),
        std::to_string(count - 1), LowRounds(count) > 0 ? "low" : "none"};
    const char* names[4] = {"result", "counter", "last copy", "condition's mark"};
    for (int i = 0; i < 4; ++i) {
        const bool alike = i == 3 ? run.Values[i] == expected[i]
                                  : std::strtod(run.Values[i].c_str(), nullptr) == std::strtod(expected[i].c_str(), nullptr);
        if (!alike)
            return std::string("wrong ") + names[i] + " " + run.Values[i] + ", expected " + expected[i];
    }
    return {};
}

// One turn: a run of count rounds and a run of one round, both checked;
// the seconds of the difference, or 0 after an error (state told).
template <typename Run, typename Check>
double TimeTurn(benchmark::State& state, Run run, Check check, int64_t count)
{
    const RunOutcome shortRun = run(1);
    const RunOutcome longRun = run(count);
    for (const auto& [outcome, rounds] : {std::pair{&shortRun, int64_t{1}}, std::pair{&longRun, count}}) {
        const std::string error = check(*outcome, rounds);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return 0;
        }
    }
    const double seconds = longRun.Seconds - shortRun.Seconds;
    if (seconds <= 0)
        state.SkipWithError("the loop took no time");
    return std::max(seconds, 0.0);
}

const Runner kRunners[] = {
    {"vek", VekScript, 1},
    {"tclsh", TclScript, 4},
    {"lua5.4", LuaScript, 20},
};

// Every runner in turns, ours first in each round of turns.
void PairedLoops(benchmark::State& state)
{
    const char* only = std::getenv("VEK_BENCH_ONLY");
    std::vector<const Runner*> runners;
    for (const Runner& runner : kRunners) {
        if (only == nullptr || std::string(only) == runner.Name)
            runners.push_back(&runner);
    }
    std::map<std::string, std::vector<double>> rates;
    std::map<std::string, std::vector<double>> ratios;
    for (auto _ : state) {
        double spent = 0;
        for (int turn = 0; turn < kPairs; ++turn) {
            double ours = 0;
            for (const Runner* runner : runners) {
                const bool isOurs = std::string(runner->Name) == "vek";
                auto run = [&](int64_t count) {
                    return isOurs ? RunVek(runner->Script(count)) : RunPeer(runner->Name, runner->Script(count));
                };
                const int64_t count = LoopCount(runner->Scale);
                const double seconds = TimeTurn(state, run, CheckLoop, count);
                if (seconds <= 0)
                    return;
                spent += seconds;
                const double rate = static_cast<double>(LoopWork(count) - LoopWork(1)) / seconds;
                rates[runner->Name].push_back(rate);
                if (isOurs)
                    ours = rate;
                else if (ours > 0)
                    ratios[runner->Name].push_back(rate / ours);
            }
        }
        state.SetIterationTime(spent);
    }
    for (const auto& [name, values] : rates) {
        Rates()[name] = Median(values);
        state.counters[name + "_per_s"] = Median(values);
    }
    for (const auto& [name, values] : ratios)
        Ratios()[name] = Median(values);
}

// The median of kPairs turns of one runner alone, credited with statements.
template <typename Run, typename Check>
void RecordTurns(benchmark::State& state, const std::string& name, Run run, Check check, int64_t count,
    int64_t statements)
{
    std::vector<double> rates;
    double spent = 0;
    for (int turn = 0; turn < kPairs; ++turn) {
        const double seconds = TimeTurn(state, run, check, count);
        if (seconds <= 0)
            return;
        spent += seconds;
        rates.push_back(static_cast<double>(statements) / seconds);
    }
    state.SetIterationTime(spent);
    state.counters["statements_per_s"] = Median(rates);
    Rates()[name] = Median(rates);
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
    // About as many statements as the loop (four times the count: a short
    // run would be lost in the noise of starting the thread).
    const int64_t rounds = *kind.Line == 0 ? 4 * LoopCount() : std::max<int64_t>(LoopCount() / 25, 2);
    auto run = [&](int64_t count) { return RunVek(StraightScript(kind, count)); };
    // The counter, the copied text and the sum every line of the VEV case adds to.
    auto check = [&kind](const RunOutcome& outcome, int64_t count) -> std::string {
        if (!outcome.Error.empty())
            return outcome.Error;
        if (std::strtod(outcome.Values[1].c_str(), nullptr) != static_cast<double>(count))
            return "wrong counter " + outcome.Values[1];
        if (outcome.Values[2] != "abc")
            return "wrong copy " + outcome.Values[2];
        const bool adds = std::string(kind.Name) == "VEV";
        const int64_t sum = adds ? 99 * count * 7 % 1000 : 0;
        if (outcome.Values[0] != std::to_string(sum))
            return "wrong sum " + outcome.Values[0] + ", expected " + std::to_string(sum);
        return {};
    };
    for (auto _ : state)
        RecordTurns(state, std::string("straight ") + kind.Name, run, check, rounds,
            StraightStatements(kind, rounds) - StraightStatements(kind, 1));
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
    benchmark::RegisterBenchmark("ScriptLoop", PairedLoops)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (std::getenv("VEK_BENCH_ONLY") != nullptr)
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
    std::printf("\nLoop of %lld rounds and more for the faster peers, the same work counted for each, medians of %d "
                "turns (ratio: their rate over ours, paired)\n",
        static_cast<long long>(LoopCount()), kPairs);
    for (const Runner& runner : kRunners) {
        const auto it = Rates().find(runner.Name);
        if (it == Rates().end()) {
            std::printf("  %-16s n/a\n", runner.Name);
            continue;
        }
        const auto ratio = Ratios().find(runner.Name);
        if (ratio != Ratios().end())
            std::printf("  %-16s %12.0f statements/s   ratio %.2f\n", runner.Name, it->second, ratio->second);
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
