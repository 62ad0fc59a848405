/*
 * Drives the radio driver through a single extension entry point that takes a command number and
 * an output buffer. The constructor loads and pins the driver, runs its init when it exports one,
 * and reads the MAC once. The object is ready only if that read reported status 0. Later queries
 * pass the stored MAC to the driver and return 0 on any failure.
 */
#include "TWLanSymbol.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kCommandMac = 10;
constexpr uint32_t kCommandAssociation = 20;
constexpr uint32_t kCommandSignal = 67;
} // namespace

TWLanSymbol::TWLanSymbol() : m_radio(LoadVendorLibrary("MUDLL.dll"))
{
    if (!m_radio.IsLoaded())
        return;
    // The radio driver stays loaded after detach: it keeps its own state for
    // the adapter, which a later attach finds as it was left.
    m_radio.KeepLoaded();
    m_init = BindVendor<RadioInitFunction>(m_radio, "S24DriverInit");
    if (m_init)
        m_init();
    m_extension = BindVendor<RadioExtensionFunction>(m_radio, "S24DriverExtension");
    if (!m_extension)
        return;
    // status starts at 1, so a driver that never writes it counts as a failure.
    uint32_t returned = 0, status = 1;
    m_extension(nullptr, kCommandMac, 0, 0, 2, 0, 0, m_mac, sizeof m_mac, &returned, &status);
    m_ready = status == 0;
}

int TWLanSymbol::IsAssociated()
{
    if (!m_ready || !m_extension)
        return 0;
    uint16_t word = 0;
    uint32_t returned = 0, status = 1;
    m_extension(m_mac, kCommandAssociation, 0, 0, 1, 0, 0, &word, sizeof word, &returned, &status);
    // Association is bit 0x80 of the returned word with status 0. For example, 0x0080 gives 1 and
    // 0x007F gives 0.
    return status == 0 && (word & 0x80) ? 1 : 0;
}

int TWLanSymbol::GetAdapterMacAddress(char* buffer)
{
    if (m_ready && buffer) {
        std::snprintf(buffer, 18, "%02X-%02X-%02X-%02X-%02X-%02X", m_mac[0], m_mac[1], m_mac[2], m_mac[3], m_mac[4],
            m_mac[5]);
    }
    return 0;
}

int TWLanSymbol::GetSignalStrength()
{
    // IsAssociated makes its own driver call first, so a radio that is not associated answers 0.
    if (!m_ready || !m_extension || !IsAssociated())
        return 0;
    uint8_t signal[8] = {};
    uint32_t returned = 0, status = 1;
    m_extension(m_mac, kCommandSignal, 0, 0, 1, 0, 0, signal, sizeof signal, &returned, &status);
    if (status != 0)
        return 0;
    uint16_t quality;
    // The quality word is bytes 6 and 7 of the 8-byte reply. It is copied with memcpy in host byte
    // order, so alignment does not matter.
    std::memcpy(&quality, signal + 6, 2);
    return QualityToDbm(quality);
}

// For example, quality 21 fails the checks up to 20 and gives -60.
int TWLanSymbol::QualityToDbm(uint16_t quality)
{
    if (quality <= 4)
        return -100;
    if (quality <= 8)
        return -90;
    if (quality <= 14)
        return -80;
    if (quality <= 20)
        return -70;
    if (quality <= 26)
        return -60;
    return -50;
}
