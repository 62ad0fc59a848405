/*
 * Maps letters 2 and 3 of a Z mnemonic to a new reserved instruction, or null for any other code.
 */
#include "instructions/ReservedFamily.h"

#include "instructions/ReservedInstructions.h"

namespace {

// The second letter goes in the high byte: Code('A', 'S') is 0x4153.
constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

} // namespace

TVekFunction* CreateReservedFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    switch (code) {
    case Code('A', 'S'): return new TVekFctReservedActiveSync(tokens, variables);
    case Code('C', 'E'): return new TVekFctReservedInitializeCE(tokens, variables);
    case Code('R', 'Z'): return new TVekFctReservedReset(tokens, variables);
    case Code('V', 'R'): return new TVekFctReservedGetVersion(tokens, variables);
    default: return nullptr;
    }
}
