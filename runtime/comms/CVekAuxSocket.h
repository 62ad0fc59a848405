// A TCP or UDP socket that a script opens and drives by name (PCD type
// "SOCKET"). Settings "protocol;local port;host:port": protocol "TCP", "UDP"
// or "TCPSERVER" (anything else leaves the device unusable), local port 0 by default
// (any), remote port 601 by default; the host is a dotted address or a name
// looked up when the device is made (a name that does not resolve leaves the
// device unusable). The settings text is rebuilt as "%s;%d;%s:%d".
//
// Open connects the socket to the host; a device of the same settings that
// is open hands its socket over instead (and leaves the open list). Reads
// wait up to their time-out (-1: no limit) and answer 0 on time-out and on
// Abort; a stream the peer closed, or a failed read, closes the device.
//
// A "TCPSERVER" device listens on its local port instead (every local
// address; the host part is checked as for the others and not used): its
// server thread accepts one client at a time, a new client replacing the one
// before. A read waits for a client when none is connected; a client that
// leaves is dropped and the device waits for the next. Writes without a
// client fail.
//
// Owned by the auxiliary-device list; used on the interpreter thread. Abort
// may come from any thread. The server thread and the reads share the
// client's socket under m_socketLock: a read holds the socket it uses, so
// the thread never frees it under the read.
#pragma once

#include "comms/CVekAuxDevice.h"

#include "platform/Socket.h"

#include "platform/Event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    [[nodiscard]] bool IsServer() const { return m_server; }
    [[nodiscard]] const std::string& GetRemoteAddress() const { return m_remoteAddress; }
    [[nodiscard]] uint16_t GetRemotePort() const { return m_remotePort; }
    [[nodiscard]] uint16_t GetLocalPort() const { return m_localPort; }

private:
    // The longest single wait of a read; an abort is looked at between two.
    static constexpr uint32_t kReadSliceMs = 50;

    void DropSocket();
    // The client's socket (a client device: its one socket), or none.
    [[nodiscard]] std::shared_ptr<Platform::Socket> GetDataSocket();
    bool Listen();
    void Serve();
    void StopServing();

    bool m_stream = true;
    bool m_server = false;
    uint16_t m_localPort = 0;
    std::string m_remoteAddress; // dotted
    uint16_t m_remotePort = kDefaultRemotePort;
    std::mutex m_socketLock; // guards m_socket
    std::shared_ptr<Platform::Socket> m_socket;
    std::unique_ptr<Platform::Socket> m_listener; // a server's; set while the thread runs
    std::thread m_serverThread;
    Platform::Event m_clientArrived { Platform::ResetMode::Auto };
    std::atomic<bool> m_abort { false };
};
