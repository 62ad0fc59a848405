// What the status windows show of the running runtime: the communication
// worker's link, the script's clock mode, variable 71, the interpreter's
// position and the WLAN library's signal. Asks the application object for
// the interpreter and the device wrappers at every call, so that it is
// right whether or not a script runs.
//
// Owned by the main window, installed (SetStatusSource) while it lives;
// called on the user-interface thread.
#pragma once

#include "screen/IVekStatusSource.h"

class CRuntimeStatusSource final : public IVekStatusSource {
public:
    [[nodiscard]] bool GetLink(TStatusLink& link) override;
    [[nodiscard]] bool IsClock12Hour() override;
    [[nodiscard]] std::wstring GetInfoText() override;
    [[nodiscard]] std::wstring GetPositionText() override;
    [[nodiscard]] int32_t GetWlanLevel() override;
};
