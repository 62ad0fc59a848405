// A dial-up interface over the terminal's remote access service: it looks
// after one dial-up connection of its phone-book entry. It does not dial:
// Connect only answers whether a connection is up, and when none is, hangs
// up a connection of its name left over from before. A connection counts as
// up while its own IP address is carried by one of the terminal's adapters;
// one whose address is on no adapter is hung up.
//
// The connection handle is set only by the dialling routine (which the agent
// does not call) and by tests; a successful Disconnect clears it. No idle
// timer (idle time 0). Owned by the detecting interface that built it;
// called from connection threads and the core without a lock of its own.
#pragma once

#include "links/TInterface.h"
#include "links/TRasConnection.h"

#include <cstdint>

namespace VekAgent {

class TInterfaceRas : public TInterface, public TRasConnection {
public:
    TInterfaceRas(Kind kind, std::wstring_view name, std::wstring_view entryName, std::wstring_view settings);
    ~TInterfaceRas() override;

    bool Connect() override;
    [[nodiscard]] bool IsConnected() override;
    bool Disconnect() override;
    [[nodiscard]] bool CheckLink() override;
    // The connection's own IP address (at most 15 characters).
    bool GetLocalAddress(wchar_t* buffer, size_t sizeChars) override;

    // The dial-up connection looked after (0: none).
    void SetConnectionHandle(uint64_t handle) { m_handle = handle; }
    [[nodiscard]] uint64_t GetConnectionHandle() const { return m_handle; }

private:
    void HangUpLeftOver();

    uint64_t m_handle = 0;
};

class TInterfaceRasPPP : public TInterfaceRas {
public:
    TInterfaceRasPPP(std::wstring_view name, std::wstring_view entryName, std::wstring_view settings)
        : TInterfaceRas(Kind::Ppp, name, entryName, settings)
    {
    }
};

class TInterfaceRasGPRS : public TInterfaceRas {
public:
    TInterfaceRasGPRS(std::wstring_view name, std::wstring_view entryName, std::wstring_view settings)
        : TInterfaceRas(Kind::Gprs, name, entryName, settings)
    {
    }
};

} // namespace VekAgent
