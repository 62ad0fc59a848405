// The infrared socket devices' base (an IrDA stream socket to a peer in
// range) and the discovery both infrared socket devices share.
//
// The socket is the simulated terminal's IrDA stack (platform/terminal/
// IrDAStack.h): discovery asks it for the devices in range, the attribute
// query and the connect reach the device's table and far end, and its
// errors are the terminal's socket numbers, which MapError turns into the
// failure kinds (10054 a lost link: 1; 10053, 10056, 10060, 10061: 2;
// 10009: 0; the rest, would-block and message-size included: 6).
//
// Reads never wait: a read polls the socket first and finds 0 bytes when
// nothing has come, so a receive loop that waits in WaitForInput and looks
// at its abort request between reads is never stuck in a socket that stays
// silent (a printer that never answers, a link that died without a word).
//
// Owned by the communication thread like every link device; used by one
// thread at a time.
#pragma once

#include "comms/TDevice.h"

#include <memory>
#include <optional>

namespace Platform {
class IrDASocket;
}

// The socket error number of a failed call of the IrDA stack.
template <typename Failure>
[[nodiscard]] uint32_t IrDAErrorCode(const Failure& failed)
{
    return static_cast<uint32_t>(failed.GetError());
}

// Sends length bytes in pieces of at most sendUnit; 0, or the socket error
// of the piece that failed.
[[nodiscard]] uint32_t SendIrDAPieces(Platform::IrDASocket& socket, const uint8_t* data, uint32_t length, uint32_t sendUnit);
// One receive of at most capacity bytes into count (0 when nothing has
// come: would-block); 0, or the socket error.
[[nodiscard]] uint32_t ReceiveIrDA(Platform::IrDASocket& socket, uint8_t* buffer, uint32_t capacity, uint32_t& count);
// Takes what has come until nothing is left (the socket polled first, so a
// blocking one never waits); 0, or the socket error other than would-block.
[[nodiscard]] uint32_t DrainIrDASocket(Platform::IrDASocket& socket);

// Asks the stack for the device in range up to 5 times, 500 ms apart (the
// wait also follows the fifth empty answer); the first device's identifier,
// or nothing when none answered (or the device was interrupted meanwhile).
std::optional<uint32_t> DiscoverIrDAPeer(Platform::IrDASocket& socket, const TDevice& asking);

class TDeviceIrDA : public TDevice {
public:
    static constexpr uint32_t kDiscoveryQuestions = 5;
    static constexpr uint32_t kDiscoveryPauseMs = 500;
    static constexpr uint32_t kWouldBlock = 10035;
    static constexpr uint32_t kConnectionReset = 10054;
    static constexpr uint32_t kNotConnected = 10057;
    // The scratch buffer a purge reads into.
    static constexpr size_t kPurgeChunk = 128;

    ~TDeviceIrDA() override;

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    // Shuts the socket down both ways and closes it when open.
    void Close() override;
    void PurgeFromHost() override { Drain(); }
    void PurgeFromPeer() override { Drain(); }
    [[nodiscard]] uint32_t MapError(uint32_t systemError) const override;
    // Waits in the socket, in real time, until something comes or the link
    // goes (at most timeoutMs).
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;

    // The largest block one send takes (read from the socket once connected;
    // 0 before).
    [[nodiscard]] uint32_t GetSendUnit() const { return m_sendUnit; }

protected:
    TDeviceIrDA();
    // Takes what has come until nothing is left; errors other than
    // would-block throw.
    void Drain();

    std::unique_ptr<Platform::IrDASocket> m_socket; // null when closed
    uint32_t m_sendUnit = 0;
};
