// Tokenizer throughput on long statements full of escapes and variable
// references, against the floor of splitting the same bytes at "|" without
// expanding anything (the work every tokenizer must do), in one run.
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

} // namespace

BENCHMARK_MAIN();
