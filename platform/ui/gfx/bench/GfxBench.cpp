// Drawing benchmarks (Release build): composing a full screen from window
// surfaces against a plain copy of the framebuffer, and laying out and
// drawing a long wrapped text.
#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/Painter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Gfx;

// The peer: one memcpy of a framebuffer of the same size.
void MemcpyFramebuffer(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    Surface from = Surface::Create(width, height, 0x336699);
    Surface to = Surface::Create(width, height);
    for (auto _ : state) {
        std::memcpy(to.GetPixels(), from.GetPixels(), size_t(width) * size_t(height) * 4);
        benchmark::DoNotOptimize(to.GetPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

// A screen built from a full-screen main window, a status bar across the top
// and a message box in the middle, each blitted from its own surface.
void ComposeScreen(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    Surface screen = Surface::Create(width, height);
    Surface main = Surface::Create(width, height, kWhite);
    Surface status = Surface::Create(width, 20, 0xEFBE52);
    Surface box = Surface::Create(width * 3 / 4, height / 3, 0xF0F0F0);
    for (auto _ : state) {
        Painter painter(screen);
        painter.Blit({0, 0}, main, main.GetBounds());
        painter.Blit({0, 0}, status, status.GetBounds());
        painter.Blit({width / 8, height / 3}, box, box.GetBounds());
        benchmark::DoNotOptimize(screen.GetPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

void DrawWrappedText(benchmark::State& state)
{
    std::wstring text;
    const std::wstring words[] = {L"delivery ", L"note ", L"scanned ", L"at ", L"dock ", L"7, ", L"quantity ", L"12. "};
    for (size_t i = 0; text.size() < 2000; ++i)
        text += words[i % std::size(words)];
    text.resize(2000);
    Surface surface = Surface::Create(240, 320, kWhite);
    auto font = FontLibrary::CreateFont({-11, 400, false, false, false, L"Tahoma"});
    if (!font) {
        state.SkipWithError(font.GetError().c_str());
        return;
    }
    for (auto _ : state) {
        Painter painter(surface);
        painter.SetFont(font.Value());
        Rect rect{0, 0, 240, 320};
        benchmark::DoNotOptimize(painter.DrawText(text, rect, TextFormat::WordBreak));
    }
}

BENCHMARK(MemcpyFramebuffer)->Args({240, 320})->Args({640, 480});
BENCHMARK(ComposeScreen)->Args({240, 320})->Args({640, 480});
BENCHMARK(DrawWrappedText);

} // namespace

BENCHMARK_MAIN();
