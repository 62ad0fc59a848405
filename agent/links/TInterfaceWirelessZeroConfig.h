// A WLAN interface over the terminal's Wireless Zero Config service
// ("wzcsapi.dll", loaded by name at the first call; its three functions are
// looked up once each). Connect lists the wireless interfaces and queries the
// first one's state; the interface keeps no link of its own, so
// IsConnected, Disconnect and CheckLink are false. Nothing of the agent's
// configuration builds one.
//
// Calls come from connection threads and the core; the library binding is
// guarded by a lock of its own. Owned by whoever built it.
#pragma once

#include "links/TInterface.h"
#include "platform/Library.h"
#include "platform/terminal/WzcApi.h"

#include <cstdint>
#include <mutex>

namespace VekAgent {

class TInterfaceWirelessZeroConfig : public TInterface {
public:
    explicit TInterfaceWirelessZeroConfig(std::wstring_view name);
    ~TInterfaceWirelessZeroConfig() override;

    // True when listing the wireless interfaces succeeded.
    bool Connect() override;
    [[nodiscard]] bool IsConnected() override { return false; }
    bool Disconnect() override { return false; }
    [[nodiscard]] bool CheckLink() override { return false; }

    // The service's calls: 0, the service's error, or 1626 when the library
    // or the function is missing.
    [[nodiscard]] uint32_t EnumInterfaces(WzcInterfaceKeyTable& table);
    [[nodiscard]] uint32_t QueryInterface(uint32_t inFlags, WzcInterfaceEntry& entry, uint32_t& outFlags);
    [[nodiscard]] uint32_t SetInterface(uint32_t inFlags, WzcInterfaceEntry& entry, uint32_t& outFlags);

private:
    void Bind();

    std::mutex m_lock;
    bool m_bound = false; // guarded by m_lock: the look-ups were made
    Platform::Library m_library; // guarded by m_lock
    WzcEnumInterfacesFunction m_enum = nullptr;
    WzcQueryInterfaceFunction m_query = nullptr;
    WzcSetInterfaceFunction m_set = nullptr;
};

} // namespace VekAgent
