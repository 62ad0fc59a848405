// A device moves bytes between the agent and its peers: a socket, a serial
// port, a USB link or a device made by a device plug-in. A target (TTarget)
// is the address of one peer on a device. Listeners read from devices and
// connections write to them.
//
// Threads: one listener thread receives while connection threads and the
// listener itself write. Writes of whole frames go through WriteFrame, which
// holds the device's write lock, so a reply and a request never interleave
// on the line. Close may come from any thread and makes a blocked Receive
// return.
//
// Ownership: the core's TDevices list, connections and listeners share a
// device (std::shared_ptr made by Share), so a device removed from the list
// lives until its last user lets it go; the last reference calls Destroy, so
// a device made by a plug-in is freed the way its maker frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace VekAgent {

class TDevice {
public:
    class TTarget;

    explicit TDevice(std::wstring_view name);
    virtual ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    // Takes ownership of a new device: the last reference calls Destroy.
    [[nodiscard]] static std::shared_ptr<TDevice> Share(TDevice* device);

    // A target for the peer's address text (host, colon and port, or a port
    // alone for devices that reach a fixed or broadcast peer) and the dotted
    // address of the local adapter through which it is reached; either may
    // be null. Null for devices with a single peer.
    [[nodiscard]] virtual std::unique_ptr<TTarget> CreateTarget(
        const wchar_t* address, const wchar_t* localAddress)
        = 0;
    // Frees the device (the deleting destructor by default).
    virtual void Destroy() { delete this; }
    [[nodiscard]] virtual bool IsSame(const TDevice& other) const = 0;
    // settings: the device's own settings text (a local port for sockets).
    virtual bool Open(const wchar_t* settings) = 0;
    virtual bool Close() { return false; }
    [[nodiscard]] virtual bool IsOpen() const = 0;
    // Bytes received into buffer, 0 (nothing to hand on; the listener reads
    // again) or -1 (the listener ends). A device that learns its peer from
    // what it receives updates target.
    virtual int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) = 0;
    // What is queued, without waiting; -1: not supported.
    virtual int32_t Read(uint8_t* buffer, size_t size);
    // Bytes written (fewer than length: a short write), 0 or -1 on failure.
    virtual int32_t Send(TTarget* target, const uint8_t* data, size_t length) = 0;
    // A request to the target; forwards to Send.
    virtual int32_t SendTo(TTarget* target, const uint8_t* data, size_t length);
    // An answer to the target; forwards to Send.
    virtual int32_t SendReply(TTarget* target, const uint8_t* data, size_t length);
    // Reads and drops what is queued (blocks of 1024 bytes) until Read gives
    // nothing.
    virtual void Flush();
    virtual void OnError(int32_t errorCode);
    // 0; a serial line: 1 DSR on, 2 carrier detected.
    [[nodiscard]] virtual int32_t GetLineStatus();
    // True when the listener on this device must make way for other, a
    // device about to be used with the local port text localPort (or null).
    [[nodiscard]] virtual bool Conflicts(const TDevice& other, const wchar_t* localPort) const;

    enum class TFrameKind { Request, Reply };
    // One whole frame through SendTo (a request) or SendReply (an answer),
    // under the device's write lock.
    int32_t WriteFrame(TFrameKind kind, TTarget* target, const uint8_t* data, size_t length);

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }

private:
    std::wstring m_name;
    std::mutex m_writeLock; // one frame on the line at a time
};

// The address of a peer on a device. Used by one thread at a time: the
// listener's own target by the listener, a connection's by its writers under
// the device's write lock.
class TDevice::TTarget {
public:
    TTarget() = default;
    virtual ~TTarget() = default;
    TTarget(const TTarget&) = default;
    TTarget& operator=(const TTarget&) = delete;

    // "host:port", numeric.
    [[nodiscard]] virtual std::wstring Format() const = 0;
    [[nodiscard]] virtual bool IsSame(const TTarget& other) const = 0;
    // Takes over the other's address where the device's rules say so.
    virtual void Assign(const TTarget& other) = 0;
    [[nodiscard]] virtual std::unique_ptr<TTarget> Clone() const = 0;
};

} // namespace VekAgent
