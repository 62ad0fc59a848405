#include "instructions/IoFamily.h"

#include "instructions/IoInstructions.h"

namespace {

// Letter 2 goes in the high byte and letter 3 in the low byte, so 'B','P' gives 0x4250. Casting
// through uint8_t keeps a char above 127 from sign-extending into the high bits.
constexpr uint16_t IoCode(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

} // namespace

TVekFunction* CreateIOFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    switch (code) {
    case IoCode('B', 'P'): return new TVekFctIOBeep(tokens, variables);
    case IoCode('L', 'D'): return new TVekFctIOLed(tokens, variables);
    case IoCode('P', 'S'): return new TVekFctIOPlaySound(tokens, variables);
    case IoCode('R', 'S'): return new TVekFctIORecordSound(tokens, variables);
    // Unknown codes make no object.
    default: return nullptr;
    }
}

bool IOFunctionRunsOnUserInterface(uint16_t code)
{
    // Only IRS opens a window (the voice recorder), so it is the only code that needs the
    // user-interface thread.
    return code == IoCode('R', 'S');
}
