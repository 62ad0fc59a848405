// Painting a file grid while it scrolls over 100 000 records, against the
// limit: painting the same visible rows from memory.
//
//   Grid/<layout>/page_up   Page Up 50 times from the last record, each step
//                           painted (the grid opens its file and reads the
//                           visible rows at every paint)
//   Grid/<layout>/thumb     the thumb dragged from the end to the middle in
//                           50 steps, each painted
//   Memory/<layout>/*       the same steps over a window that keeps every row
//                           in memory and paints only the visible ones
//
// Layouts: fixed (fixed-width records) and delimited (records of varying
// length; the data-file layer keeps where every 32nd record starts, checked
// against the file's size and time, so going back is not a scan from the
// start). Real time per step; after the table each grid is set against its
// limit, with the goal of staying within 2x, in real and in processor time.
#include "screen/CFormBackground.h"
#include "screen/CVekFileGrid.h"
#include "screen/CVekStyles.h"

#include "foundation/OpenDataFile.h"
#include "foundation/TFileDescription.h"
#include "foundation/TVekDatabase.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRecords = 100000;
constexpr int kSteps = 50;
constexpr int32_t kWidth = 236;
constexpr int32_t kHeight = 280;

// Three fields: a key, a name and a number.
std::vector<std::string> RowFields(uint32_t i)
{
    return {"A" + std::to_string(100000 + i), "Article number " + std::to_string(i % 977), std::to_string(i * 7 % 1000)};
}

// The terminal root with both files, made once.
class Files {
public:
    Files()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-gridbench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        m_root = folder;
        Platform::SetTerminalRoot(m_root);
        // The run folder, as the runtime has it from its start: there the
        // processes of the terminal count their file changes, which lets the
        // data-file layer keep what it read from one paint to the next.
        (void)Platform::GetRunFolder();
        std::ofstream fixed(m_root / "fixed.dat", std::ios::binary);
        std::ofstream delimited(m_root / "delim.dat", std::ios::binary);
        for (uint32_t i = 0; i < kRecords; ++i) {
            const std::vector<std::string> fields = RowFields(i);
            char line[80];
            std::snprintf(line, sizeof line, "%-8s|%-20s|%4s\r\n", fields[0].c_str(), fields[1].c_str(), fields[2].c_str());
            fixed << line;
            delimited << fields[0] << "|" << fields[1] << "|" << fields[2] << "\r\n";
        }
        m_fixed = std::make_unique<TFileDescription>(L"fixed", '|', "\r\n");
        m_fixed->SetFullPath(L"\\fixed.dat");
        m_fixed->SetFixedLayout(true);
        (void)m_fixed->SetFieldCount(3);
        (void)m_fixed->SetFieldWidth(0, 8);
        (void)m_fixed->SetFieldWidth(1, 20);
        (void)m_fixed->SetFieldWidth(2, 4);
        m_delimited = std::make_unique<TFileDescription>(L"delim", '|', "\r\n");
        m_delimited->SetFullPath(L"\\delim.dat");
        CVekFileGrid::SetDataFileOpener([this](std::wstring_view name) {
            return OpenDataFile(name == L"fixed" ? *m_fixed : *m_delimited);
        });
    }
    ~Files()
    {
        CVekFileGrid::SetDataFileOpener(nullptr);
        m_fixed.reset();
        m_delimited.reset();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

private:
    std::filesystem::path m_root;
    std::unique_ptr<TFileDescription> m_fixed;
    std::unique_ptr<TFileDescription> m_delimited;
};

// Made by the first benchmark that needs it and removed by main, before the
// platform's own statics (the open files' table) go at exit.
std::unique_ptr<Files> g_files;

Files& SharedFiles()
{
    if (!g_files)
        g_files = std::make_unique<Files>();
    return *g_files;
}

// The limit: every row in memory, the visible ones painted as the grid
// paints them (background, one text per cell, the current row inverted).
class MemoryGrid : public Ui::Window {
public:
    MemoryGrid(const CVekStyles::CTextStyle& style)
        : m_style(style)
    {
        for (uint32_t i = 0; i < kRecords; ++i)
            m_rows.push_back(RowFields(i));
        m_rowHeight = m_style.GetMetrics().Height;
        m_visible = kHeight / m_rowHeight;
    }
    ~MemoryGrid() override { Destroy(); }
    void SetTop(uint32_t top, uint32_t current)
    {
        m_top = top;
        m_current = current;
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
    }
    [[nodiscard]] uint32_t GetVisible() const { return static_cast<uint32_t>(m_visible); }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        painter.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
        painter.SetFont(m_style.GetFont());
        painter.SetTextColor(0);
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        const int32_t widths[] = {70, 120, 46};
        for (int32_t y = 0, i = 0; y < kHeight && m_top + uint32_t(i) < kRecords; y += m_rowHeight, ++i) {
            const std::vector<std::string>& row = m_rows[m_top + uint32_t(i)];
            int32_t x = 0;
            for (size_t column = 0; column < 3; ++column) {
                Gfx::Rect cell{x, y, x + widths[column], y + m_rowHeight};
                painter.FillRect(cell, 0xFFFFFF);
                (void)painter.DrawText(Platform::AnsiToWide(row[column]), cell,
                    Gfx::TextFormat::SingleLine | Gfx::TextFormat::VCenter | Gfx::TextFormat::NoPrefix);
                x += widths[column];
            }
            if (m_top + uint32_t(i) == m_current)
                painter.InvertRect({0, y, kWidth, y + m_rowHeight});
        }
    }

private:
    CVekStyles::CTextStyle m_style;
    std::vector<std::vector<std::string>> m_rows;
    int32_t m_rowHeight = 1;
    int32_t m_visible = 1;
    uint32_t m_top = 0;
    uint32_t m_current = 0;
};

struct NullOwner : IVekControlOwner {
    int32_t OnNotify(uint32_t, uintptr_t) override { return 0; }
    void DescribeObject(Ui::DumpWriter&) const override {}
};

void Paint(Ui::WindowHandle window)
{
    (void)Ui::UpdateWindow(window);
}

// One grid over a layout, as a file list shows it.
std::unique_ptr<CVekFileGrid> MakeGrid(const wchar_t* name, const CVekStyles::CTextStyle& style, NullOwner& owner)
{
    auto grid = std::make_unique<CVekFileGrid>(name, &owner, CVekFileLogicalCompare());
    (void)grid->AddColumn(nullptr, 0, 70);
    (void)grid->AddColumn(nullptr, 1, 120);
    (void)grid->AddColumn(nullptr, 2, 46);
    GridStyleSet styles;
    styles.CellStyles.push_back(&style);
    if (!grid->Create(Ui::WS_VISIBLE, Gfx::Rect::FromSize(0, 0, kWidth + CVekFileGrid::kBarSize, kHeight), styles, false,
            true, false, 0, Ui::WindowHandle::None, 1, false))
        return nullptr;
    return grid;
}

void GridSteps(benchmark::State& state, const wchar_t* name, bool thumb)
{
    (void)SharedFiles();
    const CVekStyles::CTextStyle style("Tahoma,10");
    NullOwner owner;
    std::unique_ptr<CVekFileGrid> grid = MakeGrid(name, style, owner);
    if (!grid || grid->GetRowCount() != kRecords) {
        state.SkipWithError("no grid over the file");
        return;
    }
    const Ui::WindowHandle window = grid->GetHandle();
    for (auto _ : state) {
        (void)Platform::SendMessage(window, Ui::WM_KEYDOWN, Ui::VK_END, 0);
        Paint(window);
        for (int step = 1; step <= kSteps; ++step) {
            if (thumb) {
                const int32_t position = CVekFileGrid::kScrollLimit - step * (CVekFileGrid::kScrollLimit / 2) / kSteps;
                (void)Platform::SendMessage(window, Ui::WM_VSCROLL, (uintptr_t(position) << 16) | Ui::SB_THUMBTRACK, 0);
            } else {
                (void)Platform::SendMessage(window, Ui::WM_KEYDOWN, Ui::VK_PRIOR, 0);
            }
            Paint(window);
        }
    }
}

void MemorySteps(benchmark::State& state, bool thumb)
{
    const CVekStyles::CTextStyle style("Tahoma,10");
    MemoryGrid grid(style);
    if (!grid.Create({L"MemoryGrid", Ui::WS_VISIBLE, Gfx::Rect::FromSize(0, 0, kWidth, kHeight), Ui::WindowHandle::None, 1, L""})) {
        state.SkipWithError("no window");
        return;
    }
    const uint32_t visible = grid.GetVisible();
    for (auto _ : state) {
        uint32_t current = kRecords - 1;
        grid.SetTop(kRecords - visible, current);
        Paint(grid.GetHandle());
        for (int step = 1; step <= kSteps; ++step) {
            uint32_t top = 0;
            if (thumb) {
                const int32_t position = CVekFileGrid::kScrollLimit - step * (CVekFileGrid::kScrollLimit / 2) / kSteps;
                top = static_cast<uint32_t>(position * (1.0 / CVekFileGrid::kScrollLimit) * (kRecords - 1));
                top = std::min(top, kRecords - visible);
            } else {
                current = current > visible ? current - visible : 0;
                top = std::min(current, kRecords - visible);
            }
            grid.SetTop(top, current);
            Paint(grid.GetHandle());
        }
    }
}

void GridFixedPageUp(benchmark::State& state) { GridSteps(state, L"fixed", false); }
void GridFixedThumb(benchmark::State& state) { GridSteps(state, L"fixed", true); }
void GridDelimitedPageUp(benchmark::State& state) { GridSteps(state, L"delim", false); }
void GridDelimitedThumb(benchmark::State& state) { GridSteps(state, L"delim", true); }
void MemoryPageUp(benchmark::State& state) { MemorySteps(state, false); }
void MemoryThumb(benchmark::State& state) { MemorySteps(state, true); }

BENCHMARK(GridFixedPageUp)->Name("Grid/fixed/page_up")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GridFixedThumb)->Name("Grid/fixed/thumb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GridDelimitedPageUp)->Name("Grid/delimited/page_up")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GridDelimitedThumb)->Name("Grid/delimited/thumb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemoryPageUp)->Name("Memory/page_up")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemoryThumb)->Name("Memory/thumb")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real and processor time per iteration by name.
class LimitReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
                m_cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& Times() const { return m_times; }
    const std::map<std::string, double>& CpuTimes() const { return m_cpuTimes; }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    LimitReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& times = reporter.Times();
    for (const char* layout : {"fixed", "delimited"}) {
        for (const char* steps : {"page_up", "thumb"}) {
            const auto grid = times.find(std::string("Grid/") + layout + "/" + steps + "/real_time");
            const auto limit = times.find(std::string("Memory/") + steps + "/real_time");
            if (grid == times.end() || limit == times.end() || limit->second <= 0)
                continue;
            const double ratio = grid->second / limit->second;
            // On a busy machine real time mostly measures the others' work;
            // the processor time of the same runs is set beside it.
            const double cpuGrid = reporter.CpuTimes().at(grid->first);
            const double cpuLimit = reporter.CpuTimes().at(limit->first);
            const double cpuRatio = cpuLimit > 0 ? cpuGrid / cpuLimit : 0;
            std::printf("%-10s %-8s %8.3f ms a step, limit %8.3f ms: %4.2fx (goal within 2x: %s); processor time "
                        "%4.2fx (%s)\n",
                layout, steps, grid->second / kSteps, limit->second / kSteps, ratio, ratio <= 2.0 ? "met" : "missed",
                cpuRatio, cpuRatio <= 2.0 ? "met" : "missed");
        }
    }
    g_files.reset();
    benchmark::Shutdown();
    return 0;
}
