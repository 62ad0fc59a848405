/*
 * Maps letters 2 and 3 of an S mnemonic to a new instruction: the file command, the log line, the
 * reboot, or one of the seven speech instructions. Codes are compared exactly, so lower-case
 * letters or any other pair give null.
 */
#include "instructions/SpecialFamily.h"

#include "instructions/SpecialInstructions.h"
#include "instructions/SpeechInstructions.h"

namespace {

// Same layout as the reserved family: the second letter goes in the high byte, so SpecialCode('F',
// 'C') is 0x4643.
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
    // The speech codes create instructions declared in SpeechInstructions.h.
    case SpecialCode('P', 'C'): return new TVekFctSpecialSpeechCommand(tokens, variables);
    case SpecialCode('P', 'D'): return new TVekFctSpecialSpeechDefinition(tokens, variables);
    case SpecialCode('P', 'E'): return new TVekFctSpecialSpeechEngineParameters(tokens, variables);
    case SpecialCode('G', 'T'): return new TVekFctSpecialSpeechGetTranscriptions(tokens, variables);
    case SpecialCode('P', 'O'): return new TVekFctSpecialSpeechOut(tokens, variables);
    case SpecialCode('T', 'S'): return new TVekFctSpecialSpeechTTSStyle(tokens, variables);
    case SpecialCode('P', 'I'): return new TVekFctSpecialVoiceInput(tokens, variables);
    default: return nullptr;
    }
}
