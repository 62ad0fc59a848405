// The terminal's USB link: whether the terminal sits in its cradle or on a
// cable, what the link carries, and the notifications the system raises when
// that changes.
//
// An attach or a detach comes from a source: the simulated terminal
// (AttachUsb and DetachUsb, called by `veksim usb` and by tests, from any
// process of the terminal), or, on a Linux host that is itself a USB device,
// the kernel's events of its gadget functions (UsbEventWatch). Either way the
// change is made as the terminal's system makes it:
// - the function driver keys of the registry (HKEY_LOCAL_MACHINE):
//   "Drivers\USB\FunctionDrivers" "DefaultClientDriver" names the function
//   the link is bound to ("Serial_Class" or "RNDIS"); while a serial function
//   is attached its driver has an entry under "Drivers\Active" ("Key" its
//   driver key, "Name" its port) and, when the attach names the host tty that
//   stands for the port, the port table names it (platform/SerialPort.h);
// - the link's network adapter joins the adapter table
//   (NetStack::GetAdapters) while it is up: "RNDISFN" for the network
//   function, "USB Cable" for a desktop link over the serial function; the
//   host table of the registry (HKEY_LOCAL_MACHINE "Comm\Tcpip\hosts")
//   names the desktop at the far end of it: "dtpt_peer" over the network
//   function, "ppp_peer" over the desktop link;
// - the user notifications (platform/UserNotifications.h) of the events:
//   RNDIS function detected (14), RS-232 detected (9) for a serial function,
//   net connect (5) when the adapter comes and net disconnect (6) when it
//   goes.
//
// The link's state is kept in the run folder ("usb.state"), so every process
// of the terminal sees it; attaches and detaches of all processes are
// serialised by a named mutex.
#pragma once

#include "platform/NetStack.h"
#include "platform/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

inline constexpr uint32_t kNotificationEventNetConnect = 5;
inline constexpr uint32_t kNotificationEventNetDisconnect = 6;
inline constexpr uint32_t kNotificationEventRndisFunctionDetected = 14;

inline constexpr char kUsbNetworkAdapter[] = "RNDISFN";
inline constexpr char kUsbDesktopAdapter[] = "USB Cable";
// The terminal's address on the network function's link, its mask, and the
// link's broadcast address (where the desktop hears the terminal).
inline constexpr char kUsbNetworkAddress[] = "127.0.0.2";
inline constexpr char kUsbNetworkMask[] = "255.255.255.252";
inline constexpr char kUsbNetworkBroadcast[] = "127.0.0.3";
// The port a serial function offers when the attach names none.
inline constexpr wchar_t kUsbDefaultSerialPort[] = L"COM9:";

enum class UsbFunction {
    Serial, // the serial function ("Serial_Class")
    Network, // the network function ("RNDIS")
};

struct UsbAttachment {
    UsbFunction Function = UsbFunction::Serial;
    // Serial: the port its driver offers ("COM9:" when empty) and the host
    // tty standing for it (empty: the port table is left as it is).
    std::wstring Port;
    std::string HostDevice;
    // Serial: a network link to the desktop runs over it.
    bool DesktopLink = false;
    // The desktop's address at the far end of a network link, dotted.
    std::string PeerAddress = "127.0.0.1";
};

struct UsbLinkState {
    bool Attached = false;
    UsbAttachment Attachment;
    std::string Adapter; // the link's network adapter; empty while none is up
};

// The link as it stands (detached when nothing was ever attached).
[[nodiscard]] UsbLinkState GetUsbLinkState();

// A link comes up (an attached one is detached first, with its notifications).
[[nodiscard]] Status AttachUsb(const UsbAttachment& attachment);
// The link goes; Ok when none was attached.
[[nodiscard]] Status DetachUsb();

// The adapters the link adds to the adapter table: none, or its one adapter
// (the network function's with its address, a desktop link's with none).
[[nodiscard]] std::vector<NetAdapter> GetUsbAdapters();

// One change a kernel event tells, read from the uevent text "ACTION@PATH"
// followed by NUL-separated "KEY=VALUE" fields. A gadget's serial tty
// ("ttyGS<n>") attaches the serial function on /dev/ttyGS<n>; a network
// interface of a gadget (its path under a "gadget" device) the network
// function; their removal detaches. Anything else: nothing.
struct UsbEvent {
    bool Attach = false;
    UsbAttachment Attachment;
};
[[nodiscard]] std::optional<UsbEvent> ParseUsbUevent(std::string_view message);

// Watches the kernel's device events while it lives and applies the USB
// link changes they tell (AttachUsb, DetachUsb), on a thread of its own.
class UsbEventWatch {
public:
    // Over the kernel's uevent socket; null when the process cannot open
    // one (the simulated source still works).
    [[nodiscard]] static std::unique_ptr<UsbEventWatch> Start();
    // Over a datagram descriptor that delivers uevent messages (tests); the
    // watch owns it.
    [[nodiscard]] static std::unique_ptr<UsbEventWatch> StartOn(int descriptor);

    ~UsbEventWatch();
    UsbEventWatch(const UsbEventWatch&) = delete;
    UsbEventWatch& operator=(const UsbEventWatch&) = delete;

private:
    struct State;
    explicit UsbEventWatch(std::shared_ptr<State> state);
    [[nodiscard]] static std::unique_ptr<UsbEventWatch> Launch(int descriptor, bool fromKernel);
    std::shared_ptr<State> m_state;
};

} // namespace Platform
