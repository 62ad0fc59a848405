// The timer family's factory and its clock table.
#include "instructions/TimerFamily.h"

#include "instructions/TVekFctTimer.h"

#include <array>
#include <atomic>

namespace {

// Packs letters 2 and 3 of a mnemonic into one code, the first of them in the high byte: Code('T',
// 'Z') is 0x545A.
constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

// Tick-count marks; all 0 until started, so clock 9 first reads the time
// since the tick count began.
std::array<std::atomic<uint32_t>, kTimerClockCount> g_clocks{};

} // namespace

// Returns a new instruction that the caller must delete, or nullptr when the code names none of
// the three.
TVekFunction* CreateTimerFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    switch (code) {
    case Code('T', 'Z'): return new TVekFctTimerClockStart(tokens, variables);
    case Code('T', 'R'): return new TVekFctTimerClockRead(tokens, variables);
    case Code('W', 'T'): return new TVekFctTimerWait(tokens, variables);
    default: return nullptr;
    }
}

void ResetTimerClocks(uint32_t tick)
{
    // Stops one short of the table, so clock 9 keeps its mark.
    for (int32_t clock = 0; clock < kTimerClockCount - 1; ++clock)
        g_clocks[static_cast<size_t>(clock)].store(tick, std::memory_order_relaxed);
}

void SetTimerClock(int32_t clock, uint32_t tick)
{
    // A number outside 0 to 9 is ignored instead of writing past the table.
    if (clock >= 0 && clock < kTimerClockCount)
        g_clocks[static_cast<size_t>(clock)].store(tick, std::memory_order_relaxed);
}

uint32_t GetTimerClock(int32_t clock)
{
    // An out-of-range clock reads as mark 0, the same as a clock never started.
    if (clock < 0 || clock >= kTimerClockCount)
        return 0;
    return g_clocks[static_cast<size_t>(clock)].load(std::memory_order_relaxed);
}
