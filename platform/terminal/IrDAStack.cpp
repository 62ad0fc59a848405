// The device table in the run folder, then the sockets over it.
//
// Device file ("irda/NAME.device"), one item a line, at most 64 KiB:
//   id HEX
//   far HOST:PORT | far printer:PATH
//   send-unit N
//   refuse N
//   attr CLASS ATTRIBUTE int N | attr CLASS ATTRIBUTE octets TEXT | attr CLASS ATTRIBUTE string TEXT
// Class and attribute names hold no blanks; a text runs to the line's end.
#include "platform/terminal/IrDAStack.h"

#include "platform/ReplaceFile.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/terminal/SimulatedPeer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace Platform {

namespace {

// A device file longer than this is refused whole rather than read cut.
constexpr size_t kMaxDeviceFile = 64 * 1024;
constexpr size_t kMaxIasName = 60;
constexpr size_t kMaxIasText = 256;
// Bounds of the attribute table and of its names and texts; IsValidAttribute checks them on every
// put and every parse.
constexpr size_t kMaxAttributes = 32;
// The attribute that gives a service's selector; HasService and the default table both use it.
constexpr char kLsapSelector[] = "IrDA:IrLMP:LsapSel";
// A far end that starts with this is a test printer, and the rest of the text is its host file
// path.
constexpr char kPrinterPrefix[] = "printer:";
// How often a blocking receive looks whether its device is still in range.
constexpr int kRangeCheckMs = 100;

// Wraps a socket error in the Error that every Status and Result here carries.
Error SocketFailure(SocketError error)
{
    return ToError(error);
}

std::filesystem::path DeviceFolder()
{
    return GetRunFolder() / "irda";
}

// Every device file name passes this check, so a name holds only letters, digits, "-" and "_" and
// cannot form a path out of the irda folder.
bool IsDeviceName(std::string_view name)
{
    if (name.empty() || name.size() > IrDADevice::kMaxName)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Blanks and line breaks are barred because the device file separates fields with blanks and items
// with lines.
bool IsIasName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxIasName
        && std::none_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\0'; });
}

bool IsValidAttribute(const IasAttribute& attribute)
{
    return IsIasName(attribute.ClassName) && IsIasName(attribute.AttributeName) && attribute.Text.size() <= kMaxIasText
        && attribute.Text.find_first_of("\r\n", 0) == std::string::npos;
}

bool IsPrinterFarEnd(std::string_view farEnd)
{
    // The prefix's size counts its terminating zero, so one less compares just the eight
    // characters "printer:".
    return farEnd.substr(0, sizeof kPrinterPrefix - 1) == kPrinterPrefix;
}

bool IsValidFarEnd(std::string_view farEnd)
{
    // For example, "localhost:9100" is valid, ":9100" and "host:" are not, and "printer:" alone is
    // refused because it names no path.
    if (farEnd.empty() || farEnd.size() > 1024 || farEnd.find_first_of("\r\n") != std::string_view::npos)
        return false;
    if (IsPrinterFarEnd(farEnd))
        return farEnd.size() > sizeof kPrinterPrefix - 1;
    const size_t colon = farEnd.rfind(':');
    return colon != std::string_view::npos && colon > 0 && colon + 1 < farEnd.size();
}

bool ParseNumber(std::string_view text, int base, uint32_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be a number: "12x" fails on the end check, empty text fails, and a value
    // beyond 32 bits fails on the error.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The identifier a device gets from its name when none is given: FNV-1a,
// never 0.
uint32_t IdFromName(std::string_view name)
{
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    // 0 means that no identifier was given, so a hash of 0 is mapped to 1.
    return hash == 0 ? 1 : hash;
}

// Reads one byte past the bound to tell an oversized file from one that fits: 65537 bytes read
// gives nothing.
std::optional<std::string> ReadBounded(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kMaxDeviceFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxDeviceFile)
        return std::nullopt;
    return text;
}

// The first entry in table order wins.
const IasAttribute* FindAttribute(const IrDADevice& device, std::string_view className, std::string_view attributeName)
{
    for (const IasAttribute& attribute : device.Attributes) {
        if (attribute.ClassName == className && attribute.AttributeName == attributeName)
            return &attribute;
    }
    return nullptr;
}

// Whether the device offers the service a connect names.
bool HasService(const IrDADevice& device, std::string_view service)
{
    constexpr std::string_view kSelectorService = "LSAP-SEL";
    // For "LSAP-SEL3", the number 3 is parsed and matched against the integer selector of any
    // class; with the default table that is "IrDA:IrCOMM". "LSAP-SEL" with no number fails the
    // parse.
    if (service.substr(0, kSelectorService.size()) == kSelectorService) {
        uint32_t selector = 0;
        if (!ParseNumber(service.substr(kSelectorService.size()), 10, selector))
            return false;
        return std::any_of(device.Attributes.begin(), device.Attributes.end(), [&](const IasAttribute& attribute) {
            return attribute.AttributeName == kLsapSelector && attribute.Type == IasType::Integer
                && attribute.Integer == static_cast<int32_t>(selector);
        });
    }
    // Any other service is a class name, which must carry an integer selector; "IrLPT" passes with
    // the default table.
    const IasAttribute* selector = FindAttribute(device, service, kLsapSelector);
    return selector != nullptr && selector->Type == IasType::Integer;
}

} // namespace

// --- The device table ---------------------------------------------------

std::string IrDAStack::FormatDevice(const IrDADevice& device)
{
    std::ostringstream out;
    // The identifier is written in hex to match ParseDevice's base 16; the send unit and refuse
    // number are decimal.
    out << "id " << std::hex << device.Id << std::dec << "\n";
    out << "far " << device.FarEnd << "\n";
    out << "send-unit " << device.SendUnit << "\n";
    // The refuse line is left out when the number is 0, which ParseDevice reads back as 0.
    if (device.RefuseError != 0)
        out << "refuse " << device.RefuseError << "\n";
    for (const IasAttribute& attribute : device.Attributes) {
        out << "attr " << attribute.ClassName << " " << attribute.AttributeName << " ";
        switch (attribute.Type) {
        case IasType::Integer:
            out << "int " << attribute.Integer;
            break;
        case IasType::Octets:
            out << "octets " << attribute.Text;
            break;
        case IasType::String:
            out << "string " << attribute.Text;
            break;
        case IasType::None:
            continue;
        }
        out << "\n";
    }
    return out.str();
}

std::optional<IrDADevice> IrDAStack::ParseDevice(std::string_view text)
{
    if (text.size() > kMaxDeviceFile)
        return std::nullopt;
    IrDADevice device;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        // A key may repeat: a later id, far end, send unit or refuse number overwrites the earlier
        // one, while each attr line adds an attribute.
        if (key == "id") {
            if (!ParseNumber(value, 16, device.Id) || device.Id == 0)
                return std::nullopt;
        } else if (key == "far") {
            device.FarEnd = std::string(value);
        } else if (key == "send-unit") {
            if (!ParseNumber(value, 10, device.SendUnit))
                return std::nullopt;
        } else if (key == "refuse") {
            if (!ParseNumber(value, 10, device.RefuseError))
                return std::nullopt;
        } else if (key == "attr") {
            if (device.Attributes.size() >= kMaxAttributes)
                return std::nullopt;
            IasAttribute attribute;
            // For "IrLPT IrDA:IrLMP:LsapSel int 2" the first three blanks split class, attribute
            // and type, and the content is "2". Content is cut at no further blank, so a string
            // value may hold blanks.
            const size_t first = value.find(' ');
            const size_t second = first == std::string_view::npos ? first : value.find(' ', first + 1);
            const size_t third = second == std::string_view::npos ? second : value.find(' ', second + 1);
            if (third == std::string_view::npos)
                return std::nullopt;
            attribute.ClassName = std::string(value.substr(0, first));
            attribute.AttributeName = std::string(value.substr(first + 1, second - first - 1));
            const std::string_view type = value.substr(second + 1, third - second - 1);
            const std::string_view content = value.substr(third + 1);
            if (type == "int") {
                int32_t number = 0;
                const auto [at, error] = std::from_chars(content.data(), content.data() + content.size(), number);
                if (error != std::errc() || at != content.data() + content.size())
                    return std::nullopt;
                attribute.Type = IasType::Integer;
                attribute.Integer = number;
            } else if (type == "octets" || type == "string") {
                attribute.Type = type == "octets" ? IasType::Octets : IasType::String;
                attribute.Text = std::string(content);
            } else {
                return std::nullopt;
            }
            if (!IsValidAttribute(attribute))
                return std::nullopt;
            device.Attributes.push_back(std::move(attribute));
        } else {
            return std::nullopt;
        }
    }
    // A file missing its id, far end or send unit is refused; FindDevice then treats that device
    // as not in range.
    if (device.Id == 0 || !IsValidFarEnd(device.FarEnd) || device.SendUnit == 0
        || device.SendUnit > IrDADevice::kMaxSendUnit)
        return std::nullopt;
    return device;
}

Status IrDAStack::PutDevice(IrDADevice device)
{
    // The device arrives by value, so filling in its identifier and default table below leaves the
    // caller's copy as it was.
    if (!IsDeviceName(device.Name) || !IsValidFarEnd(device.FarEnd) || device.SendUnit == 0
        || device.SendUnit > IrDADevice::kMaxSendUnit || device.Attributes.size() > kMaxAttributes)
        return Error::InvalidParameter;
    for (const IasAttribute& attribute : device.Attributes) {
        if (!IsValidAttribute(attribute))
            return Error::InvalidParameter;
    }
    if (device.Id == 0)
        device.Id = IdFromName(device.Name);
    // Only a name with no readable file gets the default table. Replacing an existing device with
    // an empty table keeps it empty, as when SetAttribute removes the last attribute.
    if (device.Attributes.empty() && !FindDevice(device.Name)) {
        device.Attributes.push_back({ "IrLPT", kLsapSelector, IasType::Integer, 2, {} });
        device.Attributes.push_back({ "IrDA:IrCOMM", kLsapSelector, IasType::Integer, 3, {} });
    }
    std::error_code error;
    std::filesystem::create_directories(DeviceFolder(), error);
    ReplaceOptions options;
    options.Durable = false; // means something only while the terminal runs
    return ReplaceFile(DeviceFolder() / (device.Name + ".device"), FormatDevice(device), options);
}

Status IrDAStack::RemoveDevice(std::string_view name)
{
    if (!IsDeviceName(name))
        return Error::InvalidParameter;
    std::error_code error;
    // A missing file makes remove return false, which is reported as FileNotFound; a failed
    // removal is reported the same way.
    return std::filesystem::remove(DeviceFolder() / (std::string(name) + ".device"), error) ? Status()
                                                                                          : Status(Error::FileNotFound);
}

std::optional<IrDADevice> IrDAStack::FindDevice(std::string_view name)
{
    if (!IsDeviceName(name))
        return std::nullopt;
    // The file is read at every lookup, with no cache, so a removed device is seen as gone at the
    // next call.
    const auto text = ReadBounded(DeviceFolder() / (std::string(name) + ".device"));
    if (!text)
        return std::nullopt;
    auto device = ParseDevice(*text);
    // The name comes from the file name, not from the file's contents.
    if (device)
        device->Name = std::string(name);
    return device;
}

std::optional<IrDADevice> IrDAStack::FindDevice(uint32_t id)
{
    // Only the devices GetDevicesInRange returns are searched; when two share an identifier, the
    // first by name wins.
    for (IrDADevice& device : GetDevicesInRange()) {
        if (device.Id == id)
            return std::move(device);
    }
    return std::nullopt;
}

std::vector<IrDADevice> IrDAStack::GetDevicesInRange()
{
    std::vector<std::string> names;
    std::error_code error;
    // A missing folder sets the error, which ends the loop with no names.
    for (std::filesystem::directory_iterator at(DeviceFolder(), error), end; !error && at != end; at.increment(error)) {
        const std::filesystem::path& path = at->path();
        if (path.extension() == ".device" && IsDeviceName(path.stem().string()))
            names.push_back(path.stem().string());
    }
    // Sorting makes the order, and which devices fall under the cap, the same in every process.
    std::sort(names.begin(), names.end());
    std::vector<IrDADevice> devices;
    for (const std::string& name : names) {
        // Only parsed devices count toward kMaxDevices; files that fail to read or parse are
        // skipped.
        if (devices.size() == kMaxDevices)
            break;
        if (auto device = FindDevice(name))
            devices.push_back(std::move(*device));
    }
    return devices;
}

Status IrDAStack::SetAttribute(std::string_view deviceName, const IasAttribute& attribute)
{
    auto device = FindDevice(deviceName);
    if (!device)
        return Error::FileNotFound;
    // Only the names are checked here; the text bounds are checked when PutDevice writes the
    // table.
    if (!IsIasName(attribute.ClassName) || !IsIasName(attribute.AttributeName))
        return Error::InvalidParameter;
    auto& table = device->Attributes;
    // Dropping every entry with the same class and attribute keeps at most one entry per pair.
    table.erase(std::remove_if(table.begin(), table.end(),
                    [&](const IasAttribute& kept) {
                        return kept.ClassName == attribute.ClassName && kept.AttributeName == attribute.AttributeName;
                    }),
        table.end());
    if (attribute.Type != IasType::None)
        table.push_back(attribute);
    // The device already has a file, so PutDevice adds no default table.
    return PutDevice(std::move(*device));
}

// --- Sockets -------------------------------------------------------------

Result<std::unique_ptr<IrDASocket>> IrDASocket::Create()
{
    // The constructor is private, so sockets are made only here.
    return std::unique_ptr<IrDASocket>(new IrDASocket());
}

IrDASocket::~IrDASocket()
{
    // The exchange lets only one path close the descriptor.
    const int descriptor = m_descriptor.exchange(-1);
    if (descriptor >= 0)
        ::close(descriptor);
    if (m_printer != nullptr)
        std::fclose(m_printer);
}

Result<std::vector<IrDADeviceInfo>> IrDASocket::EnumerateDevices(size_t maxDevices)
{
    std::vector<IrDADeviceInfo> found;
    for (const IrDADevice& device : IrDAStack::GetDevicesInRange()) {
        // A maxDevices of 0 gives an empty list.
        if (found.size() == maxDevices)
            break;
        found.push_back({ device.Id, device.Name });
    }
    return found;
}

Result<IasAttribute> IrDASocket::QueryAttribute(
    uint32_t deviceId, std::string_view className, std::string_view attributeName)
{
    const auto device = IrDAStack::FindDevice(deviceId);
    // A device not in range is reported as TimedOut (10060).
    if (!device)
        return SocketFailure(SocketError::TimedOut);
    IasAttribute answer;
    answer.ClassName = std::string(className);
    answer.AttributeName = std::string(attributeName);
    // A missing class or attribute is answered with Type None and the asked names.
    if (const IasAttribute* found = FindAttribute(*device, className, attributeName))
        answer = *found;
    return answer;
}

Status IrDASocket::SetIrLPTMode(bool on)
{
    // The modes can be changed only before a connect.
    if (!m_deviceName.empty())
        return SocketFailure(SocketError::IsConnected);
    m_irlptMode = on;
    return {};
}

Status IrDASocket::SetNineWireMode(bool on)
{
    if (!m_deviceName.empty())
        return SocketFailure(SocketError::IsConnected);
    m_nineWireMode = on;
    return {};
}

Status IrDASocket::Connect(uint32_t deviceId, std::string_view serviceName)
{
    // A socket connects once; after Shutdown it cannot connect again.
    if (!m_deviceName.empty() || m_shutDown.load())
        return SocketFailure(SocketError::IsConnected);
    const auto device = IrDAStack::FindDevice(deviceId);
    if (!device)
        return SocketFailure(SocketError::TimedOut);
    // The device's refuse number is returned as it is, for example 10061.
    if (device->RefuseError != 0)
        return static_cast<Error>(device->RefuseError);
    if (!HasService(*device, serviceName))
        return SocketFailure(SocketError::ConnectionRefused);
    if (IsPrinterFarEnd(device->FarEnd)) {
        // For "printer:/tmp/p.out" the path is "/tmp/p.out". It is opened for appending, so bytes
        // from earlier connections stay.
        const std::string path = device->FarEnd.substr(sizeof kPrinterPrefix - 1);
        m_printer = std::fopen(path.c_str(), "ab");
        if (m_printer == nullptr)
            return SocketFailure(SocketError::ConnectionRefused);
    } else {
        auto descriptor = SimulatedPeer::ConnectStream(device->FarEnd);
        if (!descriptor)
            return SocketFailure(SocketError::ConnectionRefused);
        m_descriptor.store(*descriptor);
    }
    // The name is set only after the far end is open, so a failed connect leaves the socket
    // unconnected and free to retry.
    m_deviceName = device->Name;
    m_sendUnit = device->SendUnit;
    return {};
}

Result<uint32_t> IrDASocket::GetSendUnit() const
{
    if (m_deviceName.empty())
        return SocketFailure(SocketError::NotConnected);
    return m_sendUnit;
}

void IrDASocket::DropLink()
{
    // The exchange shuts the socket down only once, which wakes a poll or recv blocked in another
    // thread. The descriptor stays open until the destructor.
    if (!m_dropped.exchange(true) && m_descriptor.load() >= 0)
        ::shutdown(m_descriptor.load(), SHUT_RDWR);
}

Status IrDASocket::CheckLink()
{
    if (m_shutDown.load())
        return SocketFailure(SocketError::Shutdown);
    if (m_deviceName.empty())
        return SocketFailure(SocketError::NotConnected);
    // Range is checked by reading the device file on each call. Once dropped, the link is not
    // checked again and stays dropped.
    if (!m_dropped.load() && !IrDAStack::FindDevice(m_deviceName))
        DropLink(); // out of range
    return m_dropped.load() ? Status(SocketFailure(SocketError::ConnectionReset)) : Status();
}

Result<size_t> IrDASocket::Send(const void* data, size_t length)
{
    if (Status link = CheckLink(); !link)
        return link.GetError();
    // A block larger than the send unit is refused whole (10040), and nothing is sent.
    if (length > m_sendUnit)
        return SocketFailure(SocketError::MessageSize);
    if (m_printer != nullptr) {
        // Flushing each block puts the bytes in the file before Send returns; a write failure
        // counts as a gone link.
        if (std::fwrite(data, 1, length, m_printer) != length || std::fflush(m_printer) != 0) {
            DropLink();
            return SocketFailure(SocketError::ConnectionReset);
        }
        return length;
    }
    const auto* bytes = static_cast<const char*>(data);
    size_t left = length;
    while (left > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error rather than raise SIGPIPE.
        // The loop sends what is left after a partial send.
        const ssize_t sent = ::send(m_descriptor.load(), bytes, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            DropLink();
            return SocketFailure(SocketError::ConnectionReset);
        }
        bytes += sent;
        left -= static_cast<size_t>(sent);
    }
    return length;
}

Result<bool> IrDASocket::PollReadable(int timeoutMs)
{
    // The wait goes in steps so that a device leaving range is seen.
    for (;;) {
        // A gone link counts as readable because Receive would return at once; other link errors
        // are returned.
        if (Status link = CheckLink(); !link)
            return link.GetError() == SocketFailure(SocketError::ConnectionReset) ? Result<bool>(true)
                                                                                   : Result<bool>(link.GetError());
        // For example, a timeout of 250 waits in steps of 100, 100 and 50, then returns false. A
        // timeout of -1 steps by 100 with no end, and 0 polls once without waiting.
        const int step = timeoutMs < 0 ? kRangeCheckMs : std::min(timeoutMs, kRangeCheckMs);
        if (m_printer != nullptr) {
            // A printer never answers, so its wait only sleeps and then checks range again.
            if (step > 0)
                ::usleep(static_cast<useconds_t>(step) * 1000);
        } else {
            pollfd wanted { m_descriptor.load(), POLLIN, 0 };
            const int ready = ::poll(&wanted, 1, step);
            if (ready > 0)
                return true;
            // An interrupted poll just goes on to the next step, and the step is still taken from
            // the remaining time.
            if (ready < 0 && errno != EINTR)
                return SocketFailure(SocketErrorFromErrno(errno));
        }
        if (timeoutMs >= 0) {
            timeoutMs -= step;
            if (timeoutMs <= 0)
                return false;
        }
    }
}

Result<uint32_t> IrDASocket::GetPendingBytes()
{
    if (Status link = CheckLink(); !link)
        return link.GetError() == SocketFailure(SocketError::ConnectionReset) ? Result<uint32_t>(0u)
                                                                               : Result<uint32_t>(link.GetError());
    if (m_printer != nullptr)
        return 0u;
    int pending = 0;
    if (::ioctl(m_descriptor.load(), FIONREAD, &pending) != 0)
        return SocketFailure(SocketErrorFromErrno(errno));
    return static_cast<uint32_t>(std::max(pending, 0));
}

Result<size_t> IrDASocket::Receive(void* data, size_t capacity)
{
    for (;;) {
        if (Status link = CheckLink(); !link)
            return link.GetError();
        // With a capacity of 0, the call returns 0 after the link check without touching the
        // socket.
        if (capacity == 0)
            return size_t { 0 };
        if (m_printer == nullptr) {
            // MSG_DONTWAIT keeps recv from blocking; the waiting is done by PollReadable, which
            // checks range between steps.
            const ssize_t got = ::recv(m_descriptor.load(), data, capacity, MSG_DONTWAIT);
            if (got > 0)
                return static_cast<size_t>(got);
            // A recv result of 0 means the far end closed its connection in order.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                DropLink(); // the far end ended its connection: the link is gone
                return SocketFailure(SocketError::ConnectionReset);
            }
        }
        if (m_nonBlocking)
            return SocketFailure(SocketError::WouldBlock);
        // The wait ends when bytes come or the link goes, and then the loop tries again. For a
        // printer, the loop ends only when the link goes.
        auto readable = PollReadable(-1);
        if (!readable)
            return readable.GetError();
    }
}

Status IrDASocket::Shutdown()
{
    if (m_deviceName.empty())
        return SocketFailure(SocketError::NotConnected);
    // The flag makes CheckLink fail with Shutdown for later calls, and the socket shutdown wakes a
    // poll blocked in another thread.
    m_shutDown.store(true);
    if (m_descriptor.load() >= 0)
        ::shutdown(m_descriptor.load(), SHUT_RDWR);
    return {};
}

} // namespace Platform
