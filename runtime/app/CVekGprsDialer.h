// The dial-up connections' way to the GPRS library a script loaded: the
// runtime's GPRS wrapper, handed the library's connect record.
#pragma once

#include "comms/TConnectionRas.h"

#include <memory>

class CVekGprs;

class CVekGprsDialer final : public IGprsDialer {
public:
    explicit CVekGprsDialer(std::shared_ptr<CVekGprs> gprs);
    int Connect(const ConnectTexts& texts, uint32_t timeoutMs) override;
    int Disconnect() override;

    // The dialer of the process's GPRS wrapper; null when no script loaded
    // the library.
    [[nodiscard]] static std::shared_ptr<IGprsDialer> ForProcess();

private:
    std::shared_ptr<CVekGprs> m_gprs;
};

// The port of the terminal's own GSM modem, as the hardware abstraction
// library tells it; empty when the library or its export is missing.
[[nodiscard]] std::wstring GetInternalModemName();
