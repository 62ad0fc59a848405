// The timer family's factory and its clocks.
//
// Ten stopwatch clocks (0 to 9), one table for the process: each holds the
// tick count (Platform::GetTickCount) at which it was last started. Clocks 0
// to 8 start when the families are registered with a new interpreter, right
// before it starts; clock 9 is only ever set by the script, so until then it
// reads the time since the tick count began. Readings are unsigned 32-bit
// differences, right across the tick count's wrap.
//
// The clocks are read and written by the interpreter thread and set by the
// thread that builds the interpreter; each is an atomic word.
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

inline constexpr int32_t kTimerClockCount = 10;

// A new instruction for letters 2 and 3 of the mnemonic (the first in the
// high byte; compared exactly), or none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateTimerFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables);

// Sets clocks 0 to 8 to tick (clock 9 is left alone).
void ResetTimerClocks(uint32_t tick);
// Clock n (0 to 9) is set to tick / its mark.
void SetTimerClock(int32_t clock, uint32_t tick);
[[nodiscard]] uint32_t GetTimerClock(int32_t clock);
