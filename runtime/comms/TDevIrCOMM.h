// The IrCOMM link (device type 1): a non-blocking IrDA socket in 9-wire mode
// to the "IrDA:IrCOMM" service of the first infrared device in range.
//
// Activate discovers and connects. No device in range, or a refused
// connect, is no failure: the device is then active without a socket,
// drops what is written and reads nothing until it is deactivated and
// activated again (the communication thread and the main window's reopen on
// external power do that). Open records the name alone.
//
// Every operation runs under the device's lock (recursive, waited for
// without limit), because the communication thread and the user-interface
// thread's reopen (TCommThread::ReopenIrCOMMLink, which holds it across
// Deactivate and Activate) both reach the device. Failures are TXCeptNetwork
// with MapError's kind (would-block and message-size: 1; 10060: 6).
//
// States: created inactive -> Open records the name -> Activate (with or
// without a socket) -> Write/Read/PurgeInput -> Deactivate closes the
// socket. Destroyed by its owner; the destructor closes the socket.
#pragma once

#include "comms/TDevice.h"

#include <memory>
#include <mutex>

namespace Platform {
class IrDASocket;
}

class TDevIrCOMM : public TDevice {
public:
    TDevIrCOMM() = default;
    ~TDevIrCOMM() override;

    void Write(const uint8_t* data, uint32_t length) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    bool Activate() override;
    bool Deactivate() override;
    void PurgeFromHost() override { PurgeInput(); }
    void PurgeFromPeer() override { PurgeInput(); }
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"IrCOMM"; }
    [[nodiscard]] uint32_t MapError(uint32_t systemError) const override;
    void PurgeInput();
    // Waits in the socket, in real time, until something comes or the link
    // goes (at most timeoutMs); the base's short wait without a socket.
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;

    // The device's lock, for a caller that holds it across several calls.
    std::recursive_mutex& GetLock() { return m_lock; }
    // Active with a connection to a peer.
    [[nodiscard]] bool HasPeer();
    [[nodiscard]] uint32_t GetSendUnit() const { return m_sendUnit; }

private:
    void DropSocket();

    std::recursive_mutex m_lock;
    std::unique_ptr<Platform::IrDASocket> m_socket; // guarded by m_lock; null: none
    uint32_t m_sendUnit = 0;                        // guarded by m_lock
};
