// Protocol-3.1 frames per second for 64-byte and 4096-byte payloads:
// - Encode: the frame writer into a buffer of the protocol's size rule;
// - DecodeWhole: the frame reader on one whole frame;
// - AssembleWhole / AssembleByteByByte: the frame assembler fed the frame in
//   one piece or one byte at a time, each frame then decoded (what a
//   listener on a stream device does);
// - Memcpy: copying the same frame bytes, the limit that no codec passes.
// The payload is random bytes, so about an eighth are control bytes and are
// escaped. The ratios to memcpy follow the table.
#include "links/TFrameAssembler.h"
#include "links/TProtocol31.h"

#include "bench/RateReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using VekAgent::TCommand;
using VekAgent::TProtocol31;

TProtocol31& Protocol()
{
    static TProtocol31* protocol = [] {
        auto* made = new TProtocol31(L"Bench", 31, L"");
        const uint8_t header[] = { 'L', 'L' };
        made->SetLinkHeader(header, sizeof header); // the terminal library stays out of the loop
        return made;
    }();
    return *protocol;
}

std::vector<uint8_t> Payload(size_t size)
{
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<uint8_t> payload(size);
    for (uint8_t& byte : payload)
        byte = static_cast<uint8_t>(random());
    return payload;
}

// One frame of the payload as this end writes it, for the readers.
std::vector<uint8_t> Frame(size_t size)
{
    auto session = Protocol().CreateSession(2, 1, 11, 10);
    const std::vector<uint8_t> payload = Payload(size);
    std::vector<uint8_t> frame;
    (void)Protocol().EncodeFrame(
        frame, session.get(), TCommand("DT"), false, payload.data(), static_cast<int32_t>(payload.size()));
    return frame;
}

void Count(benchmark::State& state, size_t frameBytes)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

void BM_Encode(benchmark::State& state)
{
    const std::vector<uint8_t> payload = Payload(static_cast<size_t>(state.range(0)));
    auto session = Protocol().CreateSession(2, 1, 11, 10);
    std::vector<uint8_t> buffer(Protocol().GetFrameSize(payload.size()) + 8);
    int32_t written = 0;
    for (auto _ : state) {
        written = Protocol().Encode(buffer.data(), buffer.size(), session.get(), TCommand("DT"), false,
            payload.data(), static_cast<int32_t>(payload.size()));
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    Count(state, static_cast<size_t>(written));
}

void BM_DecodeWhole(benchmark::State& state)
{
    const std::vector<uint8_t> frame = Frame(static_cast<size_t>(state.range(0)));
    auto session = Protocol().CreateSession(11, 10, -1, -1);
    for (auto _ : state) {
        auto packet = Protocol().Decode(frame.data() + 2, frame.size() - 2, session.get());
        benchmark::DoNotOptimize(packet.get());
    }
    Count(state, frame.size());
}

void Assemble(benchmark::State& state, bool byteByByte)
{
    const std::vector<uint8_t> frame = Frame(static_cast<size_t>(state.range(0)));
    auto session = Protocol().CreateSession(11, 10, -1, -1);
    VekAgent::TFrameAssembler assembler(Protocol().GetFrameSize(4096));
    size_t packets = 0;
    auto onFrame = [&](const uint8_t* bytes, size_t length) {
        auto packet = Protocol().Decode(bytes, length, session.get());
        packets += packet != nullptr;
    };
    for (auto _ : state) {
        if (byteByByte) {
            for (size_t at = 0; at < frame.size(); ++at)
                assembler.Feed(frame.data() + at, 1, onFrame);
        } else {
            assembler.Feed(frame.data(), frame.size(), onFrame);
        }
    }
    if (static_cast<benchmark::IterationCount>(packets) != state.iterations())
        state.SkipWithError("a frame was lost");
    Count(state, frame.size());
}

void BM_AssembleWhole(benchmark::State& state)
{
    Assemble(state, false);
}

void BM_AssembleByteByByte(benchmark::State& state)
{
    Assemble(state, true);
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> frame = Frame(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    Count(state, frame.size());
}

BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096);
BENCHMARK(BM_Encode)->Arg(64)->Arg(4096);
BENCHMARK(BM_DecodeWhole)->Arg(64)->Arg(4096);
BENCHMARK(BM_AssembleWhole)->Arg(64)->Arg(4096);
BENCHMARK(BM_AssembleByteByByte)->Arg(64)->Arg(4096);

void PrintRatios(const RateReporter& rates)
{
    std::printf("\nFrames per second, against memcpy of the same frame bytes:\n");
    for (const char* size : { "64", "4096" }) {
        const double* limit = rates.Find(std::string("BM_Memcpy/") + size);
        for (const char* name :
            { "BM_Encode", "BM_DecodeWhole", "BM_AssembleWhole", "BM_AssembleByteByByte" }) {
            const double* rate = rates.Find(std::string(name) + "/" + size);
            if (!limit || !rate)
                continue;
            std::printf("  %4s bytes  %-22s %12.0f/s (memcpy %12.0f/s, x%.3f)\n", size, name + 3,
                *rate, *limit, *rate / *limit);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    return 0;
}
