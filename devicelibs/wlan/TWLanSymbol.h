// The WLAN radio as the WLAN status library sees it: associated or not, the
// adapter's MAC address and the signal level in dBm, through the radio
// driver library bound by name at creation.
//
// One object per process, created at library load and deleted at unload.
// Its ready state is fixed at creation: a radio that appears later is seen
// only when the library is loaded again. Called from any runtime thread; it
// keeps no state that changes after creation.
#pragma once

#include "../common/VendorBinding.h"

#include "platform/terminal/RadioApi.h"

#include <cstdint>

class TWLanSymbol {
public:
    TWLanSymbol();
    virtual ~TWLanSymbol() = default;

    virtual int IsAssociated();
    // Writes "00-A0-F8-12-34-56" and its zero (18 bytes) when ready; always 0.
    virtual int GetAdapterMacAddress(char* buffer);
    virtual int GetSignalStrength();

    [[nodiscard]] bool IsReady() const { return m_ready; }

    // The quality word of the radio as a level in dBm (-100 ... -50).
    [[nodiscard]] static int QualityToDbm(uint16_t quality);

private:
    uint8_t m_mac[6] = {};
    bool m_ready = false;
    Platform::Library m_radio; // the radio driver, held for the object's life
    RadioExtensionFunction m_extension = nullptr;
    RadioInitFunction m_init = nullptr;
};
