// A WLAN interface over the terminal's NDIS user-mode I/O driver ("UIO1:"):
// it asks the radio's adapter driver whether the medium is connected. Nothing
// of the agent's configuration builds one (no interface type names it); a
// later interface type may.
//
// States: closed -> Connect opens the driver (held without sharing) -> open
// -> Disconnect (or the destructor) closes it. Connect on an open interface
// only checks the link. The idle timer is never used (no idle time;
// OnActivity is false).
//
// Calls come from connection threads and the core; the driver handle is
// guarded by a lock of the interface's own. Owned by whoever built it.
#pragma once

#include "links/TInterface.h"
#include "platform/NdisUio.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace VekAgent {

class TInterfaceNDIS : public TInterface {
public:
    // An empty adapter name: none (every request then fails).
    TInterfaceNDIS(std::wstring_view name, std::wstring_view adapterName);
    ~TInterfaceNDIS() override;

    bool Connect() override;
    [[nodiscard]] bool IsConnected() override;
    bool Disconnect() override;
    // The medium is connected.
    [[nodiscard]] bool CheckLink() override;
    bool OnActivity() override { return false; }
    bool GetLocalAddress(wchar_t* /*buffer*/, size_t /*sizeChars*/) override { return false; }

    [[nodiscard]] const std::wstring& GetAdapterName() const { return m_adapterName; }

protected:
    // Sends one request record to the adapter (its head is filled here); false
    // when the driver is not open or refuses it.
    [[nodiscard]] bool Request(uint32_t code, Platform::NdisRequest& head, uint32_t sizeBytes);
    [[nodiscard]] bool IsMediaConnected();
    void SetAdapterName(std::wstring_view adapterName) { m_adapterName = adapterName; }

private:
    bool CloseDriver();

    std::wstring m_adapterName;
    std::mutex m_lock;
    Platform::NdisUioDevice m_driver; // guarded by m_lock
};

} // namespace VekAgent
