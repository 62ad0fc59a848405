#include "shell/DoHotKeyLists.h"

#include "shell/CHotKeys.h"
#include "shell/IVekHotKeyHost.h"
#include "shell/KeyCodes.h"

int32_t DoHotKeyLists(uint32_t code, CHotKeys& keyboardWaitKeys, CHotKeys* inputKeys)
{
    if (code == 0)
        return 0;
    const uint32_t key = code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
    IVekHotKeyHost& host = keyboardWaitKeys.GetHost();
    // Runs before the entry's statement is posted. The keyboard wait ends
    // here and not after the match: once posted, the statement may run and
    // the script arm its next key wait at once, which must stay armed.
    const auto report = [&] {
        char name[3];
        (void)KeyCodeToName(code, name); // "??" is reported as it is
        host.SetScriptVariable(97, "KB");
        host.SetScriptVariable(98, name);
        keyboardWaitKeys.Disarm();
    };
    bool found = keyboardWaitKeys.Match(key, report);
    if (!found && code != kKeyAcPower)
        found = keyboardWaitKeys.Match(kKeyAny, report);
    if (!found && inputKeys != nullptr)
        found = inputKeys->Match(key, report);
    return found ? 1 : 0;
}
