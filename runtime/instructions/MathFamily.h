// The math family's factory and the process-wide random numbers that the
// random-number instruction draws.
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new instruction for letters 2 and 3 of the mnemonic (the first in the
// high byte; compared exactly), or none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateMathFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables);

// A number strictly between 0 and 1, uniformly spread, drawn from the
// system's random source (platform/Random.h), so every user in the process
// shares one source and nothing needs seeding. TException when the source
// gives nothing. Any thread.
[[nodiscard]] double RandomUniform();

// A whole number from low to high, both included (low at most high): the
// difference times RandomUniform, plus low, rounded half up, so each bound
// has half the weight of an inner value. Computed in 64 bits, so every pair
// of 32-bit bounds gives a range. Any thread.
[[nodiscard]] int64_t RandomRange(uint32_t low, uint32_t high);
