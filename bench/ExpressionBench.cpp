// Expression evaluation per ":==" token: each iteration parses a typical
// expression and evaluates it to its text, as the tokenizer does for every
// ":==" argument. Also the parse alone, the evaluation of a kept tree and a
// VEV line's expression through its compiled form.
// Peer in the same run: lua5.4 compiling and running the same expression
// with load() in a loop of its own (process start amortised over 200000
// rounds). Prints ns per expression and the ratios after the table.
#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/CParseTreeNode.h"
#include "interpreter/TVekTokenMemo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Expression {
    const char* Name;
    const char* Ours;
    const char* Lua; // the same value in Lua, a0 = "17.5" and b0 = "ABCDEF"
};

const Expression kExpressions[] = {
    {"arithmetic", "1+2*3-4/2", "return 1+2*3-4/2"},
    {"variable", "(&A0*3+7)%11", "return (a0*3+7)%11"},
    {"math", "round(sqrt(&A0)*100)/100", "return math.floor(math.sqrt(a0)*100+0.5)/100"},
    {"text", "Left(&B0,3)#'-'#LPad(&A0,6,'0')",
        "return string.sub(b0,1,3)..'-'..string.rep('0',6-#a0)..a0"},
};

constexpr int kLuaRounds = 200000;

std::map<std::string, double>& BestNs()
{
    static std::map<std::string, double> best;
    return best;
}

void Record(const std::string& name, double ns)
{
    auto [it, inserted] = BestNs().emplace(name, ns);
    if (!inserted && ns < it->second)
        it->second = ns;
}

struct Fixture {
    Fixture()
        : Parser(&Variables)
    {
        Variables.GetVariable(100)->SetBytes("17.5");
        Variables.GetVariable(110)->SetBytes("ABCDEF");
    }
    TVekVariableTable Variables;
    CExpressionParser Parser;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void ParseAndEvaluate(benchmark::State& state, const Expression& expression)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Parser.EvaluateToText(expression.Ours));
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 100000;
    for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(f.Parser.EvaluateToText(expression.Ours));
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    Record(std::string("ours ") + expression.Name, elapsed.count() / kRounds);
}

void ParseOnly(benchmark::State& state, const Expression& expression)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Parser.Parse(expression.Ours));
}

void EvaluateKeptTree(benchmark::State& state, const Expression& expression)
{
    Fixture& f = Shared();
    const std::unique_ptr<CParseTreeNode> tree = f.Parser.Parse(expression.Ours);
    for (auto _ : state)
        benchmark::DoNotOptimize(TBuffer::EvaluateToDataNode(tree.get()));
}

// A VEV line's expression as the instruction meets it on every run after the
// first: its references already replaced by their values (counters that
// change every round), evaluated through the line's compiled form.
void EvaluateLine(benchmark::State& state)
{
    struct Run {
        std::string Text;
        std::vector<std::pair<uint32_t, uint32_t>> Values;
    };
    std::vector<Run> runs;
    for (uint32_t round = 1; round <= 1024; ++round) {
        const std::string a1 = std::to_string(round * 7 % 1000);
        const std::string a0 = std::to_string(round * 13);
        runs.push_back({"(" + a1 + "+" + a0 + ")%1000",
            {{1, static_cast<uint32_t>(a1.size())}, {static_cast<uint32_t>(2 + a1.size()), static_cast<uint32_t>(a0.size())}}});
    }
    Fixture& f = Shared();
    TVekTokenMemo memo;
    std::optional<TBuffer> value;
    size_t next = 0;
    for (auto _ : state) {
        const Run& run = runs[next++ % runs.size()];
        benchmark::DoNotOptimize(f.Parser.Evaluate(run.Text, value, memo, run.Values));
    }
}

void Lua(benchmark::State& state, const Expression& expression)
{
    // One process per measurement: load() compiles the text every round.
    std::string script = "a0='17.5' b0='ABCDEF' local s=[[" + std::string(expression.Lua)
        + "]] local t=os.clock() for i=1," + std::to_string(kLuaRounds)
        + " do local f=load(s) local v=tostring(f()) end io.write(string.format('%.3f',(os.clock()-t)*1e9/"
        + std::to_string(kLuaRounds) + "))";
    const std::string command = "lua5.4 -e \"" + script + "\" 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("lua5.4 did not start");
            return;
        }
        char output[64] = {};
        const size_t got = std::fread(output, 1, sizeof output - 1, pipe);
        const int status = pclose(pipe);
        if (status != 0 || got == 0) {
            state.SkipWithError("lua5.4 is not installed (apt-get install lua5.4)");
            return;
        }
        const double ns = std::strtod(output, nullptr);
        state.counters["ns_per_expression"] = ns;
        Record(std::string("lua ") + expression.Name, ns);
    }
}

void Register()
{
    benchmark::RegisterBenchmark("EvaluateLine/references", EvaluateLine);
    for (const Expression& e : kExpressions) {
        benchmark::RegisterBenchmark((std::string("ParseAndEvaluate/") + e.Name).c_str(),
            [&e](benchmark::State& s) { ParseAndEvaluate(s, e); });
        benchmark::RegisterBenchmark((std::string("ParseOnly/") + e.Name).c_str(),
            [&e](benchmark::State& s) { ParseOnly(s, e); });
        benchmark::RegisterBenchmark((std::string("EvaluateKeptTree/") + e.Name).c_str(),
            [&e](benchmark::State& s) { EvaluateKeptTree(s, e); });
        benchmark::RegisterBenchmark((std::string("LuaLoadAndRun/") + e.Name).c_str(),
            [&e](benchmark::State& s) { Lua(s, e); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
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
    std::printf("\nParse and evaluate per expression, ours against lua5.4 load() (ratio > 1: ours is faster)\n");
    for (const Expression& e : kExpressions) {
        const auto ours = BestNs().find(std::string("ours ") + e.Name);
        const auto lua = BestNs().find(std::string("lua ") + e.Name);
        if (ours == BestNs().end())
            continue;
        if (lua == BestNs().end()) {
            std::printf("  %-10s ours %8.1f ns   lua5.4 n/a\n", e.Name, ours->second);
            continue;
        }
        std::printf("  %-10s ours %8.1f ns   lua5.4 %8.1f ns   ratio %.2f\n", e.Name, ours->second, lua->second,
            lua->second / ours->second);
    }
    return 0;
}
