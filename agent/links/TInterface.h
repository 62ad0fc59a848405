// A way for the terminal to reach the network (modem, direct cable, GPRS,
// PPP, RAS, WLAN): the base holds the interface's name and idle time and owns
// the idle timer. Every frame received on a connection that uses the
// interface counts as activity (OnActivity); after the idle time without
// activity the timer tells the interface to let its link go (Disconnect).
//
// Idle timer: none -> made by the first Connect when the idle time is not 0
// -> armed again by every activity -> fires once, on the timer thread, after
// idle time x 1000 ms without activity -> Disconnect. Disconnect stops it; the
// next activity arms it again.
//
// Derived interfaces override Connect, IsConnected, Disconnect and CheckLink
// and call the base Connect and Disconnect for the idle timer. Activity comes
// from listener threads and the timer fires on the timer thread; the base
// takes no lock of its own (the timer is thread-safe). A derived class whose
// Disconnect uses its own members calls StopIdleTimer in its destructor, so
// the timer never calls into a half-destroyed object. Owned by TInterfaces.
#pragma once

#include "links/TTimer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace VekAgent {

class TInterface {
public:
    class TIdleTimeout;

    // idleSeconds: 0 = no idle timeout.
    TInterface(std::wstring_view name, uint32_t idleSeconds);
    virtual ~TInterface();
    TInterface(const TInterface&) = delete;
    TInterface& operator=(const TInterface&) = delete;

    // Brings the link up. Base: makes the idle timer on first use (when an
    // idle time is set), reports activity; true.
    virtual bool Connect();
    // True while the link is up.
    [[nodiscard]] virtual bool IsConnected() = 0;
    // Lets the link go. Base: stops the idle timer; true.
    virtual bool Disconnect();
    // Confirms that the link really carries traffic.
    [[nodiscard]] virtual bool CheckLink() = 0;
    // Arms the idle timer again when there is one; true.
    virtual bool OnActivity();
    // The local address of the link as dotted text. Base: false, nothing
    // written.
    virtual bool GetLocalAddress(wchar_t* buffer, size_t sizeChars);
    // The last result code of the link. Base: false, nothing written.
    virtual bool GetLastResult(uint32_t* code);

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] uint32_t GetIdleSeconds() const { return m_idleSeconds; }
    [[nodiscard]] bool HasIdleTimer() const { return m_idleTimer != nullptr; }

protected:
    void StopIdleTimer();

private:
    std::wstring m_name;
    uint32_t m_idleSeconds;
    // Made by the first Connect, before any activity can be reported.
    std::unique_ptr<TIdleTimeout> m_idleTimer;
};

// The idle timer: idle time x 1000 ms; when it fires, the interface lets its
// link go.
class TInterface::TIdleTimeout : public TTimer {
public:
    TIdleTimeout(TInterface& owner, uint32_t idleSeconds);
    ~TIdleTimeout() override { Stop(); }

protected:
    void OnTimer() override;

private:
    TInterface& m_owner;
};

} // namespace VekAgent
