#include "instructions/SpecialFamily.h"

#include "instructions/SpecialInstructions.h"

namespace {

constexpr uint16_t SpecialCode(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

} // namespace

TVekFunction* CreateSpecialFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    switch (code) {
    case SpecialCode('F', 'C'): return new TVekFctSpecialFileCommand(tokens, variables);
    case SpecialCode('L', 'G'): return new TVekFctSpecialLog(tokens, variables);
    case SpecialCode('R', 'B'): return new TVekFctSpecialReboot(tokens, variables);
    default: return nullptr; // FIXME: the speech codes, once the voice wrapper is built
    }
}
