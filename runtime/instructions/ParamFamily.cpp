// The parameter family's factory and its table of mnemonics.
#include "instructions/ParamFamily.h"

#include "instructions/CommParamInstructions.h"
#include "instructions/ParamBarcodeInstructions.h"
#include "instructions/ParamGeneralInstructions.h"
#include "instructions/ParamInputInstructions.h"
#include "instructions/ParamInstruction.h"
#include "instructions/ParamLogInstructions.h"
#include "instructions/ParamScreenInstructions.h"
#include "instructions/ParamStoreInstruction.h"
#include "instructions/ParamSystemInstruction.h"
#include "instructions/ParamVoiceInstructions.h"

#include <array>

namespace {

using Parity = TVekFctParams::CountParity;
using CountRule = TVekFctParams::CountRule;
using Maker = TVekFctParams* (*)(TVekTokenList&, TVekVariableTable&, bool, CountRule);

// One template per class gives each row a plain function pointer of the Maker type.
template <typename T>
TVekFctParams* Make(TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, CountRule rule)
{
    return new T(tokens, variables, hasMode, rule);
}

// One table row gives the mnemonic letters, whether argument 1 is a mode letter, and the count
// rule. {4, Parity::Even} requires at least four tokens, mnemonic included, and an even count, so
// PFD with 4 or 6 tokens passes and with 5 does not.
struct Row {
    char Second;
    char Third;
    bool HasMode; // argument 1 is the mode letter
    CountRule Rule;
    // A row with a null maker makes nothing, the same as a code missing from the table.
    Maker MakeObject; // none: not in this runtime yet
};

// Every mnemonic of the family: mode flag, least token count (mnemonic
// included) and parity.
constexpr std::array kRows{
    Row{'B', 'E', true, {3}, &Make<TVekFctParamsBarcodeEnableSymbologies>},
    Row{'B', 'S', true, {4}, &Make<TVekFctParamsBarcodeSetSymbologies>},
    Row{'C', 'D', true, {3}, &MakeCommDeviceParams},
    Row{'C', 'H', true, {5}, &MakeCommHostParams},
    Row{'C', 'P', true, {4}, &MakeCommProtocolParams},
    Row{'C', 'X', true, {5}, &MakeCommConnectionParams},
    Row{'D', 'L', true, {3}, &Make<TVekFctParamsDebugLog>},
    Row{'F', 'D', true, {4, Parity::Even}, &Make<TVekFctParamsFileDevice>},
    Row{'G', 'C', true, {3}, &Make<TVekFctParamsGeneralCodePage>},
    Row{'G', 'D', true, {3}, &Make<TVekFctParamsGeneralDateTime>},
    Row{'G', 'L', true, {3}, &Make<TVekFctParamsGeneralLanguage>},
    Row{'G', 'S', true, {3}, &Make<TVekFctParamsGeneralSystem>},
    Row{'G', 'T', true, {3}, &Make<TVekFctParamsGeneralTerminalSettings>},
    Row{'I', 'N', false, {1, Parity::Odd}, &Make<TVekFctParamsInputHotKeys>},
    Row{'K', 'M', false, {1, Parity::Odd}, &Make<TVekFctParamsKeyboardMapping>},
    Row{'L', 'G', true, {3}, &Make<TVekFctParamsLogSettings>},
    Row{'S', 'A', false, {1}, &Make<TVekFctParamsScreenAspect>},
    Row{'S', 'C', false, {1}, &Make<TVekFctParamsScreenGrid>},
    Row{'S', 'E', false, {2}, &Make<TVekFctParamsStatusElement>},
    Row{'S', 'F', true, {3}, &Make<TVekFctParamsScreenFullMode>},
    Row{'S', 'T', false, {3}, &Make<TVekFctParamsScreenToolbar>}, // reads its own mode letters
    Row{'V', 'S', false, {3}, &Make<TVekFctParamsVoiceSettings>}, // reads its own mode letters
    Row{'V', 'V', false, {4}, &Make<TVekFctParamsVoiceVocabulary>},
    Row{'X', 'S', true, {6}, &Make<TVekFctParamsSystemParameter>},
};

// Same packing as the dispatcher's codes: 'B','S' gives 0x4253.
constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

} // namespace

TVekFunction* CreateParamsFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    // A linear scan of the table, where the first row whose packed letters match decides the
    // result.
    for (const Row& row : kRows) {
        if (Code(row.Second, row.Third) == code)
            return row.MakeObject != nullptr ? row.MakeObject(tokens, variables, row.HasMode, row.Rule) : nullptr;
    }
    // Codes not in the table make no object, and the execute loop passes over the statement.
    return nullptr;
}
