// The simulated terminal's IrDA stack: the infrared devices in range and the
// IrDA stream sockets that reach them (the terminal's infrared printer and
// IrCOMM links; docs/SIMULATOR.md, `veksim irda`).
//
// Devices in range are files in the run folder ("irda/NAME.device"), so
// every process of the terminal sees the same ones: a name (the device's
// nickname, letters, digits, "-" and "_", at most 21), a four-byte device
// identifier, a far end, a send unit and an attribute table (the IAS
// database the peer answers queries from). The far end is what stands
// behind the device:
//   - "HOST:PORT": a TCP peer of the tester's own, connected when a socket
//     connects to one of the device's services; what the socket sends goes
//     there and what it sends back comes in;
//   - "printer:PATH": a test printer that appends every byte it receives to
//     the host file PATH and never answers.
// A device leaves range when its file goes (`veksim irda remove`): every
// socket connected to it then fails with 10054 (connection reset), as a
// dropped infrared link does. A TCP peer that ends its connection drops
// the link the same way.
//
// Services: a connect names "LSAP-SEL<n>" (the service whose class has the
// attribute "IrDA:IrLMP:LsapSel" of the integer n) or a class name of the
// table ("IrDA:IrCOMM"); anything else is refused (10061).
//
// Errors are the terminal's socket numbers (Platform::SocketError): 10035
// nothing to read on a non-blocking socket, 10040 a block larger than the
// send unit, 10054 the link is gone, 10057 not connected, 10060 the device
// is not in range, 10061 refused (no such service, the far end does not
// answer, or the device is set to refuse with that number).
//
// Thread use of a socket: one thread sends and one receives at a time;
// Shutdown from any thread (it wakes a blocking Receive).
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The type of an attribute value (the IAS query's answer; None when the
// device has no such class or attribute).
enum class IasType : uint32_t { None = 0, Integer = 1, Octets = 2, String = 3 };

struct IasAttribute {
    std::string ClassName;     // at most 60 bytes
    std::string AttributeName; // at most 60 bytes
    IasType Type = IasType::None;
    int32_t Integer = 0;
    std::string Text; // Octets and String values, at most 256 bytes
};

struct IrDADevice {
    static constexpr size_t kMaxName = 21;
    static constexpr uint32_t kMaxSendUnit = 2048;
    static constexpr uint32_t kDefaultSendUnit = 64;

    std::string Name;
    uint32_t Id = 0;       // 0: made from the name when the device is put in range
    std::string FarEnd;    // "HOST:PORT" or "printer:PATH"
    uint32_t SendUnit = kDefaultSendUnit; // bytes, 1 .. kMaxSendUnit
    uint32_t RefuseError = 0; // a socket error every connect gets; 0: none
    std::vector<IasAttribute> Attributes;
};

class IrDAStack {
public:
    static constexpr size_t kMaxDevices = 16;

    // Puts a device in range (or replaces the one of that name). A new
    // device without attributes gets the table of a printer and IrCOMM
    // peer: class "IrLPT" selector 2 and "IrDA:IrCOMM" selector 3.
    // InvalidParameter (87) for a bad name, far end, send unit or attribute.
    [[nodiscard]] static Status PutDevice(IrDADevice device);
    // The device leaves range; FileNotFound (2) when it was not there.
    [[nodiscard]] static Status RemoveDevice(std::string_view name);
    // The devices in range, by name.
    [[nodiscard]] static std::vector<IrDADevice> GetDevicesInRange();
    [[nodiscard]] static std::optional<IrDADevice> FindDevice(std::string_view name);
    [[nodiscard]] static std::optional<IrDADevice> FindDevice(uint32_t id);

    // Sets (or, with type None, removes) one attribute of a device in range.
    [[nodiscard]] static Status SetAttribute(std::string_view deviceName, const IasAttribute& attribute);

    // The device file's text and its reading, bounded; exposed for tests.
    [[nodiscard]] static std::string FormatDevice(const IrDADevice& device);
    [[nodiscard]] static std::optional<IrDADevice> ParseDevice(std::string_view text);
};

// The socket family's device record of a discovery.
struct IrDADeviceInfo {
    uint32_t Id = 0;
    std::string Name;
};

class IrDASocket {
public:
    [[nodiscard]] static Result<std::unique_ptr<IrDASocket>> Create();
    ~IrDASocket();
    IrDASocket(const IrDASocket&) = delete;
    IrDASocket& operator=(const IrDASocket&) = delete;

    // At most maxDevices of the devices in range (empty when none is).
    [[nodiscard]] Result<std::vector<IrDADeviceInfo>> EnumerateDevices(size_t maxDevices);
    // The device's answer to an attribute query: Type None when it has no
    // such class or attribute; 10060 when it is not in range.
    [[nodiscard]] Result<IasAttribute> QueryAttribute(
        uint32_t deviceId, std::string_view className, std::string_view attributeName);
    // The link modes (recorded; the stand-in carries bytes alike in both).
    [[nodiscard]] Status SetIrLPTMode(bool on);
    [[nodiscard]] Status SetNineWireMode(bool on);
    [[nodiscard]] bool IsIrLPTMode() const { return m_irlptMode; }
    [[nodiscard]] bool IsNineWireMode() const { return m_nineWireMode; }

    [[nodiscard]] Status Connect(uint32_t deviceId, std::string_view serviceName);
    // The largest block one Send takes.
    [[nodiscard]] Result<uint32_t> GetSendUnit() const;
    void SetNonBlocking(bool on) { m_nonBlocking = on; }
    [[nodiscard]] bool IsNonBlocking() const { return m_nonBlocking; }

    // Sends one block of at most the send unit whole.
    [[nodiscard]] Result<size_t> Send(const void* data, size_t length);
    // What has come, at most capacity bytes. Blocking: waits until something
    // comes or the link goes; non-blocking: 10035 when nothing has come.
    [[nodiscard]] Result<size_t> Receive(void* data, size_t capacity);
    // Whether a Receive would return at once (bytes or a gone link), waiting
    // up to timeoutMs of real time.
    [[nodiscard]] Result<bool> PollReadable(int timeoutMs);
    // The bytes a Receive would find now.
    [[nodiscard]] Result<uint32_t> GetPendingBytes();
    // Ends the connection both ways (the far end sees it end).
    [[nodiscard]] Status Shutdown();

private:
    IrDASocket() = default;
    // 10054 once the link is gone (marked, the far end shut down); 10057
    // when not connected; success while it stands.
    [[nodiscard]] Status CheckLink();
    void DropLink();

    bool m_irlptMode = false;
    bool m_nineWireMode = false;
    bool m_nonBlocking = false;
    std::string m_deviceName; // empty until connected
    uint32_t m_sendUnit = 0;
    std::atomic<int> m_descriptor { -1 }; // the TCP far end
    std::FILE* m_printer = nullptr;       // the printer far end
    std::atomic<bool> m_dropped { false };
    std::atomic<bool> m_shutDown { false };
};

} // namespace Platform
