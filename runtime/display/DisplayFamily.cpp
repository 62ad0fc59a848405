#include "display/DisplayFamily.h"

#include "display/TVekFctDisplayPending.h"

#include <memory>

namespace {

constexpr uint16_t Code(char first, char second)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(first) << 8) | static_cast<uint8_t>(second));
}

template <typename T>
TVekFunction* Make(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables, TVekDisplayContext& display)
{
    return new T(code, tokens, variables, display);
}

} // namespace

TVekFunction* CreateDisplayFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TVekDisplayContext& display)
{
    TVekFunction* function = nullptr;
    switch (code) {
    case Code('B', 'I'): case Code('B', 'L'): case Code('B', 'M'): case Code('B', 'T'): case Code('C', 'B'):
    case Code('C', 'I'): case Code('C', 'L'): case Code('C', 'S'): case Code('D', 'I'): case Code('E', 'F'):
    case Code('F', 'B'): case Code('F', 'L'): case Code('G', 'G'): case Code('I', 'I'): case Code('K', 'B'):
    case Code('L', 'B'): case Code('L', 'F'): case Code('L', 'H'): case Code('M', 'B'): case Code('M', 'L'):
    case Code('M', 'T'): case Code('P', 'B'): case Code('P', 'C'): case Code('P', 'I'): case Code('R', 'B'):
    case Code('S', 'D'): case Code('S', 'E'): case Code('S', 'F'): case Code('S', 'H'): case Code('S', 'I'):
    case Code('S', 'T'): case Code('T', 'I'): case Code('W', 'P'): case Code('Z', 'Z'):
        function = Make<TVekFctDisplayPending>(code, tokens, variables, display);
        break;
    default:
        return nullptr;
    }
    switch (code) {
    case Code('B', 'L'): case Code('L', 'F'): case Code('L', 'H'): case Code('S', 'D'): case Code('S', 'E'):
    case Code('W', 'P'):
        function->SetRunsOnUserInterfaceThread(false);
        break;
    default:
        function->SetRunsOnUserInterfaceThread(true);
        break;
    }
    return function;
}
