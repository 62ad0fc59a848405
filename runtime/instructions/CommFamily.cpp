// The communication family's factory.
#include "instructions/CommFamily.h"

#include "instructions/CommAgentInstructions.h"
#include "instructions/CommDeviceInstructions.h"
#include "instructions/TVekFctComms.h"

namespace {

// Packs letters 2 and 3 of the mnemonic, the first in the high byte. Example: Code('N', 'C') is
// 0x4E43, matching the code the caller passes.
constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

} // namespace

TVekFunction* CreateCommFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TCommThread* thread, bool agentGeneration)
{
    // In the agent generation only the five network codes get V4 classes. Every other code falls
    // through to the shared switch, so NK, the connection codes and the device codes are the same
    // in both generations.
    if (agentGeneration) {
        switch (code) {
        case Code('N', 'C'):
            return new TVekFctCommsNetworkConnectV4(tokens, variables, thread);
        case Code('N', 'D'):
            return new TVekFctCommsNetworkDisconnectV4(tokens, variables, thread);
        case Code('N', 'I'):
            return new TVekFctCommsNetworkInputV4(tokens, variables, thread);
        case Code('N', 'O'):
            return new TVekFctCommsNetworkOutputV4(tokens, variables, thread);
        case Code('N', 'S'):
            return new TVekFctCommsNetworkStartV4(tokens, variables, thread);
        default:
            break;
        }
    }
    // The device codes (DC to DP) map to the V4 device classes here, so both generations use them.
    switch (code) {
    case Code('N', 'O'):
        return new TVekFctCommsNetworkOutput(tokens, variables, thread);
    case Code('N', 'I'):
        return new TVekFctCommsNetworkInput(tokens, variables, thread);
    case Code('N', 'K'):
        return new TVekFctCommsNetworkCheck(tokens, variables, thread);
    case Code('N', 'S'):
        return new TVekFctCommsNetworkStart(tokens, variables, thread);
    case Code('N', 'C'):
        return new TVekFctCommsNetworkConnect(tokens, variables, thread);
    case Code('N', 'D'):
        return new TVekFctCommsNetworkDisconnect(tokens, variables, thread);
    case Code('R', 'Z'):
        return new TVekFctCommsReset(tokens, variables, thread);
    case Code('P', 'D'):
        return new TVekFctCommsPhoneDial(tokens, variables, thread);
    case Code('D', 'K'):
        return new TVekFctCommsDeviceCheck(tokens, variables, thread);
    case Code('C', 'K'):
        // CK and XK share one class, and the last argument tells them apart.
        return new TVekFctCommsConnectionCheck(tokens, variables, thread, false);
    case Code('X', 'K'):
        return new TVekFctCommsConnectionCheck(tokens, variables, thread, true);
    case Code('X', 'C'):
        return new TVekFctCommsConnectionConnect(tokens, variables, thread);
    case Code('X', 'D'):
        return new TVekFctCommsConnectionDisconnect(tokens, variables, thread);
    case Code('D', 'C'):
        return new TVekFctCommsDeviceConnectV4(tokens, variables, thread);
    case Code('D', 'D'):
        return new TVekFctCommsDeviceDisconnectV4(tokens, variables, thread);
    case Code('D', 'F'):
        return new TVekFctCommsDeviceFlushV4(tokens, variables, thread);
    case Code('D', 'I'):
        return new TVekFctCommsDeviceInputV4(tokens, variables, thread);
    case Code('D', 'O'):
        return new TVekFctCommsDeviceOutputV4(tokens, variables, thread);
    case Code('D', 'P'):
        return new TVekFctCommsDevicePrintV4(tokens, variables, thread);
    case Code('M', 'D'):
        return new TVekFctCommsModem(tokens, variables, thread);
    case Code('R', 'P'):
        return new TVekFctCommsRemoteProcedureCall(tokens, variables, thread);
    // Unknown codes give null; every other case hands the caller a new object.
    default:
        return nullptr;
    }
}
