// Tokenizer throughput on long statements full of escapes and variable
// references, against the floor of splitting the same bytes at "|" without
// expanding anything (the work every tokenizer must do), in one run; and the
// lines of a counted loop (a copy, an expression text, a condition, a
// constant copy, the loop step) fetched from their program again and again,
// filled from their compiled templates against the plain walk (ns per line).
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// About 1000 bytes: 40 fields, each with two escapes and one reference.
std::string LongStatement()
{
    std::string statement = "VMV";
    for (int i = 0; i < 40; ++i)
        statement += "|ab\\7Ccd&A0\\5Cef";
    return statement;
}

void BM_Tokenize(benchmark::State& state)
{
    TVekVariableTable variables;
    variables.GetVariable(100)->SetBytes("value");
    TVekTokenList list;
    const std::string text = LongStatement();
    TVekDynInstruction statement(text);
    const TokenizeServices services{&variables, nullptr, nullptr};
    for (auto _ : state) {
        Tokenize(list, statement, services);
        benchmark::DoNotOptimize(list.GetToken(list.GetCount() - 1).GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Tokenize);

void BM_SplitOnly(benchmark::State& state)
{
    const std::string text = LongStatement();
    std::vector<std::string> fields(100);
    for (auto _ : state) {
        size_t count = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (count < fields.size()) {
            const auto* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p)));
            fields[count++].assign(p, bar != nullptr ? bar : end);
            if (bar == nullptr)
                break;
            p = bar + 1;
        }
        benchmark::DoNotOptimize(fields[count - 1].data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitOnly);

// The loop's lines fetched as the interpreter fetches them; compiled: filled
// from their templates, else the plain walk.
void BM_LoopLines(benchmark::State& state)
{
    const bool compiled = state.range(0) != 0;
    TVekVariableTable variables;
    variables.GetVariableByName("A0")->SetBytes("123");
    variables.GetVariableByName("A1")->SetBytes("456");
    const std::unique_ptr<TVekSourceCode> program = TVekSourceCode::LoadFromText("VMV|A2|&A0\r\n"
                                                                                 "VEV|A1|(&A1+&A0)%1000\r\n"
                                                                                 "BIF|&A1|<|500|+1|+2\r\n"
                                                                                 "VMV|A3|low\r\n"
                                                                                 "BLP|A0|1|<|1000000|top\r\n");
    constexpr uint32_t kLines = 5;
    TVekTokenList list;
    TVekStaticInstruction statement;
    const TokenizeServices services{&variables, nullptr, nullptr};
    for (auto _ : state) {
        for (uint32_t line = 1; line <= kLines; ++line) {
            program->SetNextLine(line);
            if (compiled)
                (void)program->NextStatement(statement, list.GetTemplates());
            else
                (void)program->NextStatement(statement);
            if (compiled)
                Tokenize(list, statement, services);
            else
                TokenizePlain(list, statement, services);
            benchmark::DoNotOptimize(list.GetToken(list.GetCount() - 1).GetData());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
}
BENCHMARK(BM_LoopLines)->ArgName("compiled")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
