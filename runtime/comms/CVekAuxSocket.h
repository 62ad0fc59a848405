// A TCP or UDP socket that a script opens and drives by name (PCD type
// "SOCKET"). Settings "protocol;local port;host:port": protocol "TCP" or
// "UDP" (anything else leaves the device unusable), local port 0 by default
// (any), remote port 601 by default; the host is a dotted address or a name
// looked up when the device is made (a name that does not resolve leaves the
// device unusable). The settings text is rebuilt as "%s;%d;%s:%d".
//
// Open connects the socket to the host; a device of the same settings that
// is open hands its socket over instead (and leaves the open list). Reads
// wait up to their time-out (-1: no limit) and answer 0 on time-out and on
// Abort; a stream the peer closed, or a failed read, closes the device.
//
// Owned by the auxiliary-device list; used on the interpreter thread. Abort
// may come from any thread.
#pragma once

#include "comms/CVekAuxDevice.h"

#include "platform/Socket.h"

#include <atomic>
#include <memory>
#include <string>

class CVekAuxSocket : public CVekAuxDevice {
public:
    static constexpr uint16_t kDefaultRemotePort = 601;

    CVekAuxSocket(std::wstring_view name, std::wstring_view settings);
    ~CVekAuxSocket() override;

    bool Open() override;
    bool Close() override;
    bool Write(std::span<const uint8_t> data) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) override;
    bool Flush() override;
    void Abort() override;

    [[nodiscard]] bool IsStream() const { return m_stream; }
    [[nodiscard]] const std::string& GetRemoteAddress() const { return m_remoteAddress; }
    [[nodiscard]] uint16_t GetRemotePort() const { return m_remotePort; }
    [[nodiscard]] uint16_t GetLocalPort() const { return m_localPort; }

private:
    // The longest single wait of a read; an abort is looked at between two.
    static constexpr uint32_t kReadSliceMs = 50;

    void DropSocket();

    bool m_stream = true;
    uint16_t m_localPort = 0;
    std::string m_remoteAddress; // dotted
    uint16_t m_remotePort = kDefaultRemotePort;
    std::unique_ptr<Platform::Socket> m_socket;
    std::atomic<bool> m_abort { false };
};
