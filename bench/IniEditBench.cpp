// One key set in an INI file of 100, 1000 and 10000 key lines, the way the
// parameter instruction PXS does it (TParamIniFile: read the file whole,
// replace one line, write the file back through the platform's file
// replacement), against the same edit through SimpleIni (load the text,
// set the value, save the text, write it back through the same replacement).
// The edit keeps the file's size, so every round starts from the same file.
// The ratio of the two costs is printed after the table.
#include "instructions/ParamIniFile.h"

#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"

#include "RateReporter.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& Root()
{
    static std::filesystem::path root = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        Platform::SetTerminalRoot(folder);
        return std::filesystem::path(folder);
    }();
    return root;
}

// A settings file of keys lines in sections of 50, with a comment per section.
void WriteFile(int64_t keys)
{
    std::ofstream out(Root() / "bench.ini", std::ios::binary);
    for (int64_t i = 0; i < keys; ++i) {
        if (i % 50 == 0)
            out << "; section " << i / 50 << "\r\n[S" << i / 50 << "]\r\n";
        out << "Key" << i << "=value" << i % 10 << "\r\n";
    }
}

// The key in the middle of the file, set to a value of the same length.
std::string MiddleSection(int64_t keys) { return "S" + std::to_string(keys / 2 / 50); }
std::string MiddleKey(int64_t keys) { return "Key" + std::to_string(keys / 2); }

void BM_LineEditor(benchmark::State& state)
{
    WriteFile(state.range(0));
    const std::string section = MiddleSection(state.range(0));
    const std::string key = MiddleKey(state.range(0));
    int round = 0;
    for (auto _ : state) {
        TParamIniFile file;
        if (!file.Load(L"\\bench.ini").Ok())
            state.SkipWithError("load failed");
        file.SetValue(section, key, "value" + std::to_string(round++ % 10));
        if (!file.Save().Ok())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SimpleIni(benchmark::State& state)
{
    WriteFile(state.range(0));
    const std::string section = MiddleSection(state.range(0));
    const std::string key = MiddleKey(state.range(0));
    const std::filesystem::path path = Root() / "bench.ini";
    int round = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CSimpleIniA ini;
        if (ini.LoadData(text.data(), text.size()) < 0)
            state.SkipWithError("load failed");
        ini.SetValue(section.c_str(), key.c_str(), ("value" + std::to_string(round++ % 10)).c_str());
        std::string saved;
        if (ini.Save(saved) < 0 || !Platform::ReplaceFile(path, saved).Ok())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LineEditor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleIni)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* lines : {"100", "1000", "10000"}) {
        const double* ours = reporter.Find(std::string("BM_LineEditor/") + lines);
        const double* peer = reporter.Find(std::string("BM_SimpleIni/") + lines);
        if (ours != nullptr && peer != nullptr)
            std::printf("%s key lines: the line editor makes %.2fx the edits per second of SimpleIni\n", lines,
                *ours / *peer);
    }
    std::error_code error;
    std::filesystem::remove_all(Root(), error);
    benchmark::Shutdown();
    return 0;
}
