/*
 * Keeps the terminal's USB link as a small "key=value" state file in the run folder and turns each
 * attach or detach into registry entries, that file and user notification events. AttachUsb and
 * DetachUsb take a named mutex, read the stored link and take an attached link down before
 * anything else changes, so two processes never interleave their changes. UsbEventWatch runs a
 * thread that polls a uevent descriptor and a stop eventfd. It parses each message with
 * ParseUsbUevent and applies the result through the same AttachUsb and DetachUsb, so both sources
 * share one path.
 */
#include "platform/UsbLink.h"

#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/SerialPort.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/UserNotifications.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace Platform {

namespace {

constexpr char kStateFile[] = "usb.state";
// Only this many bytes of the state file are read; any text past them is dropped unparsed.
constexpr size_t kLongestStateFile = 4096;
constexpr char kLinkMutex[] = "VEK USB LINK";
constexpr wchar_t kFunctionDriversKey[] = L"Drivers\\USB\\FunctionDrivers";
constexpr wchar_t kDefaultClientDriver[] = L"DefaultClientDriver";
constexpr wchar_t kActiveDriversKey[] = L"Drivers\\Active";
constexpr wchar_t kSerialFunctionDriverKey[] = L"\\Drivers\\USB\\FunctionDrivers\\Serial_Class";
constexpr wchar_t kHostTableKey[] = L"Comm\\Tcpip\\hosts\\";
// Size of the receive buffer; a longer datagram is cut to this length by recvfrom.
constexpr size_t kLongestUevent = 8192;

// The link's state with what the attach left in the registry.
struct StoredLink {
    UsbLinkState Link;
    std::wstring ActiveEntry; // the serial driver's subkey of "Drivers\Active"
};

std::filesystem::path StatePath()
{
    return GetRunFolder() / kStateFile;
}

// A missing file yields the default, detached state. A line without '=' is skipped, and for a
// repeated key the last line wins. A key that is absent reads as empty, so a "function" other than
// "network" comes back as Serial.
StoredLink ReadStoredLink()
{
    StoredLink stored;
    std::ifstream file(StatePath(), std::ios::binary);
    if (!file)
        return stored;
    std::string content(kLongestStateFile, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    // The buffer shrinks to what was actually read, so the zero fill is never parsed as a line.
    content.resize(static_cast<size_t>(file.gcount()));
    std::istringstream lines(content);
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    UsbLinkState& link = stored.Link;
    // Only an exact "1" counts as attached; when the link is detached the other fields are left at
    // their defaults.
    link.Attached = fields["attached"] == "1";
    if (!link.Attached)
        return stored;
    link.Attachment.Function = fields["function"] == "network" ? UsbFunction::Network : UsbFunction::Serial;
    link.Attachment.Port = Utf8ToWide(fields["port"]);
    link.Attachment.HostDevice = fields["device"];
    link.Attachment.DesktopLink = fields["desktop"] == "1";
    link.Attachment.PeerAddress = fields["peer"];
    link.Adapter = fields["adapter"];
    stored.ActiveEntry = Utf8ToWide(fields["active"]);
    return stored;
}

Status WriteStoredLink(const StoredLink& stored)
{
    std::error_code error;
    // A failure here is not reported itself; ReplaceFile's status is what the caller gets.
    std::filesystem::create_directories(GetRunFolder(), error);
    std::ostringstream text;
    const UsbLinkState& link = stored.Link;
    text << "attached=" << (link.Attached ? 1 : 0) << '\n';
    // A detached link is stored as the single line "attached=0".
    if (link.Attached) {
        // Texts go one per line: a line break inside one would end it early.
        auto line = [](std::string value) {
            std::replace(value.begin(), value.end(), '\n', ' ');
            return value;
        };
        text << "function=" << (link.Attachment.Function == UsbFunction::Network ? "network" : "serial") << '\n'
             << "port=" << line(WideToUtf8(link.Attachment.Port)) << '\n'
             << "device=" << line(link.Attachment.HostDevice) << '\n'
             << "desktop=" << (link.Attachment.DesktopLink ? 1 : 0) << '\n'
             << "peer=" << line(link.Attachment.PeerAddress) << '\n'
             << "adapter=" << line(link.Adapter) << '\n'
             << "active=" << line(WideToUtf8(stored.ActiveEntry)) << '\n';
    }
    return ReplaceFile(StatePath(), text.str());
}

RegistryValue TextValue(std::wstring_view text)
{
    RegistryValue value;
    value.Text = text;
    return value;
}

// A free subkey name of "Drivers\Active" ("01" ... "99"); empty when none is.
std::wstring FreeActiveEntry(Registry& registry)
{
    // If enumeration fails, every number counts as free and "01" is returned. With subkeys
    // {"01","02","04"} the loop stops at 3 and returns "03"; the names are compared without regard
    // to case.
    auto taken = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, kActiveDriversKey);
    for (int number = 1; number < 100; ++number) {
        wchar_t name[4];
        // "%02d" turns 1 into "01"; the buffer holds two digits and the terminator, which is
        // enough up to 99.
        std::swprintf(name, std::size(name), L"%02d", number);
        bool used = false;
        if (taken)
            for (const std::wstring& key : taken.Value())
                used = used || EqualsNoCase(key, name);
        if (!used)
            return name;
    }
    return {};
}

// Holds the link's named mutex for one change.
class LinkLock {
public:
    // If the named mutex cannot be created, no lock is held and the change goes on without one.
    LinkLock()
    {
        if (auto mutex = NamedMutex::Create(kLinkMutex, false)) {
            m_mutex = std::move(mutex.Value());
            (void)m_mutex->Lock(kInfinite); // Abandoned: the last changer died; the state file is whole
        }
    }
    ~LinkLock()
    {
        if (m_mutex)
            m_mutex->Unlock();
    }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

private:
    std::unique_ptr<NamedMutex> m_mutex;
};

// Takes the attached link down: the registry entries of its driver go, then
// the state, then the adapter's notification.
Status TakeDown(const StoredLink& stored)
{
    // Only what the stored attach recorded is removed: the Active entry if one was made, and the
    // port table value if a host device was named. Registry failures are ignored and only the
    // state write's status is returned. The DefaultClientDriver value stays as it was.
    Registry registry;
    const UsbAttachment& attachment = stored.Link.Attachment;
    if (!stored.ActiveEntry.empty())
        (void)registry.DeleteKey(RegistryRoot::LocalMachine,
            std::wstring(kActiveDriversKey) + L"\\" + stored.ActiveEntry);
    if (!attachment.HostDevice.empty())
        (void)registry.DeleteValue(RegistryRoot::LocalMachine, kSerialPortTableKey, attachment.Port);
    Status written = WriteStoredLink(StoredLink {});
    if (!stored.Link.Adapter.empty())
        (void)SignalNotificationEvent(kNotificationEventNetDisconnect);
    return written;
}

// An address that does not parse as dotted leaves the host table untouched. Otherwise the key
// "Comm\Tcpip\hosts\<host>" gets a 4-byte binary "ipaddr" value.
void NameHost(Registry& registry, std::wstring_view host, const std::string& address)
{
    uint32_t dotted = 0;
    if (!ParseDottedAddress(address, dotted))
        return;
    const std::wstring key = std::wstring(kHostTableKey) + std::wstring(host);
    RegistryValue value;
    value.Type = RegistryType::Binary;
    value.Bytes.resize(4);
    std::memcpy(value.Bytes.data(), &dotted, 4); // wire order
    if (registry.CreateKey(RegistryRoot::LocalMachine, key))
        (void)registry.SetValue(RegistryRoot::LocalMachine, key, L"ipaddr", value);
}

// Scans the NUL-separated fields and returns the value of the first one spelled "KEY=". For
// "add@/x\0DEVNAME=ttyGS0" and key "DEVNAME" it returns "ttyGS0". A field "KEY=" with nothing
// after it gives empty, the same as an absent key.
std::string_view FieldValue(std::string_view message, std::string_view key)
{
    size_t at = 0;
    while (at < message.size()) {
        size_t end = message.find('\0', at);
        if (end == std::string_view::npos)
            end = message.size();
        const std::string_view field = message.substr(at, end - at);
        if (field.size() > key.size() && field.substr(0, key.size()) == key && field[key.size()] == '=')
            return field.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

} // namespace

UsbLinkState GetUsbLinkState()
{
    // Reads the file without taking the link mutex.
    return ReadStoredLink().Link;
}

Status AttachUsb(const UsbAttachment& attachment)
{
    LinkLock lock;
    // The old link's disconnect is signalled before the new link's events, and any failure in
    // taking it down is ignored.
    if (StoredLink old = ReadStoredLink(); old.Link.Attached)
        (void)TakeDown(old);

    StoredLink stored;
    stored.Link.Attached = true;
    stored.Link.Attachment = attachment;
    UsbAttachment& made = stored.Link.Attachment;
    const bool serial = made.Function == UsbFunction::Serial;
    if (serial && made.Port.empty())
        made.Port = kUsbDefaultSerialPort;
    // A network attach drops the serial-only fields so they are not stored with it.
    if (!serial) {
        made.Port.clear();
        made.HostDevice.clear();
        made.DesktopLink = false;
    }

    Registry registry;
    // Only a failure to create this key stops the attach, and it does so before anything has been
    // written.
    if (Status created = registry.CreateKey(RegistryRoot::LocalMachine, kFunctionDriversKey); !created)
        return created;
    (void)registry.SetValue(RegistryRoot::LocalMachine, kFunctionDriversKey, kDefaultClientDriver,
        TextValue(serial ? L"Serial_Class" : L"RNDIS"));
    if (serial) {
        stored.ActiveEntry = FreeActiveEntry(registry);
        const std::wstring key = std::wstring(kActiveDriversKey) + L"\\" + stored.ActiveEntry;
        // When all 99 names are taken, ActiveEntry is empty and no Active entry is made.
        if (!stored.ActiveEntry.empty() && registry.CreateKey(RegistryRoot::LocalMachine, key)) {
            (void)registry.SetValue(RegistryRoot::LocalMachine, key, L"Key", TextValue(kSerialFunctionDriverKey));
            (void)registry.SetValue(RegistryRoot::LocalMachine, key, L"Name", TextValue(made.Port));
        }
        if (!made.HostDevice.empty() && registry.CreateKey(RegistryRoot::LocalMachine, kSerialPortTableKey))
            (void)registry.SetValue(RegistryRoot::LocalMachine, kSerialPortTableKey, made.Port,
                TextValue(Utf8ToWide(made.HostDevice)));
    }
    // Only a network attach, or a serial one with DesktopLink set, gets an adapter and a host
    // name. A plain serial attach signals RS-232 detected but no net connect.
    if (!serial) {
        stored.Link.Adapter = kUsbNetworkAdapter;
        NameHost(registry, L"dtpt_peer", made.PeerAddress);
    } else if (made.DesktopLink) {
        stored.Link.Adapter = kUsbDesktopAdapter;
        NameHost(registry, L"ppp_peer", made.PeerAddress);
    }
    // The state is written before any event is signalled, so a program woken by one finds the new
    // link in the file. If the write fails, the registry changes stay and nothing is signalled.
    if (Status written = WriteStoredLink(stored); !written)
        return written;

    (void)SignalNotificationEvent(serial ? kNotificationEventRs232Detected : kNotificationEventRndisFunctionDetected);
    if (!stored.Link.Adapter.empty())
        (void)SignalNotificationEvent(kNotificationEventNetConnect);
    return {};
}

Status DetachUsb()
{
    LinkLock lock;
    StoredLink stored = ReadStoredLink();
    // Detaching an unattached link is Ok and changes nothing.
    if (!stored.Link.Attached)
        return {};
    return TakeDown(stored);
}

std::vector<NetAdapter> GetUsbAdapters()
{
    const UsbLinkState link = GetUsbLinkState();
    if (link.Adapter.empty())
        return {};
    NetAdapter adapter;
    adapter.Name = link.Adapter;
    // The network function shows as Ethernet with its fixed address and mask; a desktop link shows
    // as PPP with no address.
    adapter.Type = link.Attachment.Function == UsbFunction::Network ? kAdapterTypeEthernet : kAdapterTypePpp;
    if (link.Attachment.Function == UsbFunction::Network) {
        adapter.Addresses = { kUsbNetworkAddress };
        adapter.Masks = { kUsbNetworkMask };
    }
    return { adapter };
}

std::optional<UsbEvent> ParseUsbUevent(std::string_view message)
{
    const size_t at = message.find('@');
    const size_t firstEnd = message.find('\0');
    // The '@' must lie in the first field, before the first NUL.
    if (at == std::string_view::npos || (firstEnd != std::string_view::npos && at > firstEnd))
        return std::nullopt; // not a kernel event (a device manager's rebroadcast, say)
    const std::string_view action = message.substr(0, at);
    UsbEvent event;
    if (action == "add")
        event.Attach = true;
    else if (action != "remove")
        return std::nullopt;
    const std::string_view subsystem = FieldValue(message, "SUBSYSTEM");
    const std::string_view path = FieldValue(message, "DEVPATH");
    // For "remove@/...\0SUBSYSTEM=tty\0DEVNAME=/dev/ttyGS1" the directory part is cut off, leaving
    // "ttyGS1". The result is a detach whose HostDevice is "/dev/ttyGS1". A name of just "ttyGS",
    // or any other tty, is ignored.
    if (subsystem == "tty") {
        std::string_view name = FieldValue(message, "DEVNAME");
        if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        if (name.substr(0, 5) != "ttyGS" || name.size() == 5)
            return std::nullopt;
        event.Attachment.Function = UsbFunction::Serial;
        event.Attachment.Port = kUsbDefaultSerialPort;
        event.Attachment.HostDevice = "/dev/" + std::string(name);
        return event;
    }
    if (subsystem == "net" && path.find("/gadget") != std::string_view::npos) {
        event.Attachment.Function = UsbFunction::Network;
        return event;
    }
    return std::nullopt;
}

// The watch object and the thread share this state. The thread holds a raw pointer to it, which
// stays valid because the destructor joins the thread before m_state is released.
struct UsbEventWatch::State {
    int Descriptor = -1;
    int Stop = -1; // eventfd
    bool FromKernel = false; // only the kernel's own messages (sender 0) count
    std::thread Thread;

    ~State()
    {
        if (Descriptor >= 0)
            ::close(Descriptor);
        if (Stop >= 0)
            ::close(Stop);
    }

    // Blocks in poll with no timeout. Any poll or receive error other than the ones retried ends
    // the thread without a report.
    void Run()
    {
        std::string buffer(kLongestUevent, '\0');
        for (;;) {
            pollfd watched[2] = { { Descriptor, POLLIN, 0 }, { Stop, POLLIN, 0 } };
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // A stop ends the loop even if a uevent is waiting alongside it.
            if (watched[1].revents)
                return;
            sockaddr_nl sender {};
            socklen_t senderLength = sizeof sender;
            // With MSG_DONTWAIT, a wakeup that finds no datagram gives EAGAIN and returns to poll
            // instead of blocking, where a stop could not reach it.
            const ssize_t got = ::recvfrom(Descriptor, buffer.data(), buffer.size(), MSG_DONTWAIT,
                FromKernel ? reinterpret_cast<sockaddr*>(&sender) : nullptr, FromKernel ? &senderLength : nullptr);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS)
                    continue; // ENOBUFS: events were lost; the next ones still count
                return;
            }
            if (got == 0 && !FromKernel)
                return; // the test's end of the pair closed
            // On the kernel socket, a datagram from any sender other than port 0 is skipped.
            if (FromKernel && sender.nl_pid != 0)
                continue;
            const auto event = ParseUsbUevent(std::string_view(buffer.data(), static_cast<size_t>(got)));
            if (!event)
                continue;
            (void)(event->Attach ? AttachUsb(event->Attachment) : DetachUsb());
        }
    }
};

UsbEventWatch::UsbEventWatch(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

std::unique_ptr<UsbEventWatch> UsbEventWatch::Start()
{
    const int descriptor = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (descriptor < 0)
        return nullptr;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    // Joins multicast group 1, to which the kernel sends its uevents.
    address.nl_groups = 1; // the kernel's own events
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return Launch(descriptor, true);
}

std::unique_ptr<UsbEventWatch> UsbEventWatch::StartOn(int descriptor)
{
    return Launch(descriptor, false);
}

std::unique_ptr<UsbEventWatch> UsbEventWatch::Launch(int descriptor, bool fromKernel)
{
    auto state = std::make_shared<State>();
    state->Descriptor = descriptor;
    state->FromKernel = fromKernel;
    state->Stop = ::eventfd(0, EFD_CLOEXEC);
    // The state's destructor closes the descriptor on this path too, so a descriptor passed to
    // StartOn is closed even when the watch fails to start.
    if (state->Stop < 0)
        return nullptr;
    state->Thread = std::thread([raw = state.get()] { raw->Run(); });
    return std::unique_ptr<UsbEventWatch>(new UsbEventWatch(std::move(state)));
}

UsbEventWatch::~UsbEventWatch()
{
    if (!m_state)
        return;
    // Writing to the eventfd makes it readable and wakes poll. Join then waits for any AttachUsb
    // or DetachUsb already under way to finish.
    const uint64_t one = 1;
    (void)!::write(m_state->Stop, &one, sizeof one);
    if (m_state->Thread.joinable())
        m_state->Thread.join();
}

} // namespace Platform
