// PKM and PIN.
#include "instructions/ParamInputInstructions.h"

#include "input/CVekRuntimeKeys.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/CHotKeys.h"
#include "shell/ParseKeyName.h"

#include "foundation/TException.h"
#include "platform/Text.h"

#include <cstdint>
#include <string>

namespace {

// When the code ParseKeyName gives for a source name equals this value, kMappedToggle is stored
// instead.
constexpr uint32_t kToggle = 0x80200000; // "TG"

} // namespace

void TVekFctParamsKeyboardMapping::Set()
{
    // A missing table letter means 'P'. Letters are matched as written.
    const char table = GetArgLetterOr(1, 'P');
    if (table != 'P' && table != 'S')
        throw TXCeptInterpreterBadParam(1);
    const char mode = GetArgLetterOr(2, 'R');
    // 'U' rebuilds the translations from the defined map, so it is accepted only with table 'S'.
    if ((mode != 'R' && mode != 'A' && mode != 'U') || (mode == 'U' && table == 'P'))
        throw TXCeptInterpreterBadParam(2);
    CVekRuntimeKeys* keys = GetInterpreter().GetHost().GetRuntimeKeys();
    const CVekRuntimeKeys::KeyMap map = table == 'S' ? CVekRuntimeKeys::KeyMap::Defined : CVekRuntimeKeys::KeyMap::Active;
    // With 'R' or 'U' the map is emptied, and with 'U' rebuilt, before any pair is read. A bad
    // name later therefore leaves the map empty except for the earlier pairs.
    if (keys != nullptr && mode != 'A') {
        keys->ClearKeyMap(map);
        if (mode == 'U')
            keys->ApplyKeyboardMapping();
    }
    // Pairs start at argument 3. The condition i + 1 < m_count stops before a source that has no
    // target.
    for (uint32_t i = 3; i + 1 < m_count; i += 2) {
        uint32_t codes[2] = {};
        for (uint32_t side = 0; side < 2; ++side) {
            const std::string_view name = GetArgBytes(i + side);
            // A name that is not exactly two characters gives 0, as an unknown name does, and both
            // are rejected for their own argument.
            codes[side] = name.size() == 2 ? ParseKeyName(Platform::AnsiToWide(name, GetScriptCodePage())) : 0;
            if (codes[side] == 0)
                throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + side));
        }
        if (codes[0] == kToggle)
            codes[0] = kMappedToggle;
        if (keys != nullptr)
            keys->SetKeyMapping(map, codes[0], codes[1]);
    }
}

void TVekFctParamsInputHotKeys::Set()
{
    CVekRuntimeKeys* keys = GetInterpreter().GetHost().GetRuntimeKeys();
    if (keys == nullptr)
        return;
    CHotKeys& input = keys->GetInputKeys();
    // The table is cleared first. A PIN with no pair whose interval is non-zero therefore leaves
    // no time-out.
    input.RemoveAll();
    for (uint32_t i = 1; i + 1 < m_count; i += 2) {
        // An interval that is not plain digits reads as 0, and its pair is skipped.
        const uint32_t interval = DigitsOrZero(GetArgBytes(i)); // milliseconds
        if (interval != 0)
            input.SetTimeoutCommand(interval, "BSK|" + std::string(GetArgBytes(i + 1)));
    }
}
