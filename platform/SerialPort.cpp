/*
 * Drives a serial line or a pseudo-terminal through a host file descriptor, with an eventfd beside
 * it so that Cancel can wake any poll. Open looks the port name up in the registry's serial port
 * table and opens the host device it names, while OpenPseudoTerminal keeps the near end open
 * inside the master port. Reads, writes and waits poll the line and the cancel event together, and
 * every failure goes through Fail or FailErrno, which also set the thread's last error. A
 * pseudo-terminal has no modem lines, so the lines its master sets are kept in a process-wide map
 * and mirrored to files in the run folder for other processes.
 */
#include "platform/SerialPort.h"

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <map>
#include <mutex>

namespace Platform {

namespace {

// The longest real-time wait of a bounded write between two looks at its
// deadline.
constexpr uint64_t kWriteSliceMs = 20;

// This maps the current errno, so call it before anything else that could change errno, as
// OpenHostDevice does before close.
Error FailErrno()
{
    const Error error = ErrorFromErrno(errno);
    SetLastError(static_cast<uint32_t>(error));
    return error;
}

Error Fail(Error error)
{
    SetLastError(static_cast<uint32_t>(error));
    return error;
}

// Any rate not listed, 0 included, falls back to 115200.
speed_t SpeedOf(uint32_t baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    // Rates the host's serial layer has no constant for take the next one up.
    case 14400: return B19200;
    case 56000: return B57600;
    case 128000:
    case 256000: return B230400;
    default: return B115200;
    }
}

// Raw mode, so that bytes pass as they are in both directions.
void MakeRaw(termios& line)
{
    // CLOCAL ignores loss of carrier and CREAD turns the receiver on. VMIN 1 with VTIME 0 would
    // make a blocking read return after one byte, but these descriptors are non-blocking, so
    // waiting is done through poll.
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
}

} // namespace

// The port owns all three descriptors and closes them when destroyed; keptNearEnd is -1 for a host
// device and the slave side for a pseudo-terminal master.
SerialPort::SerialPort(int descriptor, int cancelEvent, int keptNearEnd)
    : m_descriptor(descriptor)
    , m_cancelEvent(cancelEvent)
    , m_keptNearEnd(keptNearEnd)
{
}

namespace {

// The modem lines that the far ends of pseudo-terminals tell, by the near
// end's device number.
std::mutex g_pseudoLinesLock;
// An entry exists only for a near end whose master called SetNearEndModemStatus, and that master's
// destructor removes it together with the published file.
std::map<dev_t, uint32_t> g_pseudoLines; // guarded by g_pseudoLinesLock

// st_rdev is the terminal's device number, which is the same for the near end held by a master and
// for the slave opened by path elsewhere. A negative descriptor answers false.
bool DeviceNumber(int descriptor, dev_t& number)
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return false;
    number = status.st_rdev;
    return true;
}

// The lines a far end tells are also kept in the run folder, so that a modem
// stand-in in one process shows its carrier to the agent in another.
std::filesystem::path PseudoLineFile(dev_t number)
{
    return GetRunFolder() / "lines" / ("pty-" + std::to_string(number));
}

void PublishPseudoLines(dev_t number, uint32_t bits)
{
    std::error_code error;
    const std::filesystem::path file = PseudoLineFile(number);
    std::filesystem::create_directories(file.parent_path(), error);
    // The bits are written to a per-process temporary that is renamed over the file, so a reader
    // in another process sees the old number or the new one. Failures are ignored, and the
    // in-process map still holds the bits.
    const std::filesystem::path temporary = file.string() + "." + std::to_string(::getpid()) + ".tmp";
    if (FILE* out = std::fopen(temporary.c_str(), "w")) {
        std::fprintf(out, "%u\n", bits);
        std::fclose(out);
        std::filesystem::rename(temporary, file, error);
    }
}

std::optional<uint32_t> ReadPublishedPseudoLines(dev_t number)
{
    FILE* in = std::fopen(PseudoLineFile(number).c_str(), "r");
    if (in == nullptr)
        return std::nullopt;
    unsigned bits = 0;
    // A file that is missing or holds no number yields nullopt, which GetModemStatus turns into 0.
    const bool read = std::fscanf(in, "%u", &bits) == 1;
    std::fclose(in);
    return read ? std::optional<uint32_t>(bits) : std::nullopt;
}

} // namespace

SerialPort::~SerialPort()
{
    // Only a master has a near end. Its published file is removed only if this process set the
    // lines, that is, only if the map had an entry.
    if (dev_t nearEnd = 0; DeviceNumber(m_keptNearEnd, nearEnd)) {
        std::lock_guard lock(g_pseudoLinesLock);
        if (g_pseudoLines.erase(nearEnd) != 0) {
            std::error_code error;
            std::filesystem::remove(PseudoLineFile(nearEnd), error);
        }
    }
    ::close(m_descriptor);
    ::close(m_cancelEvent);
    if (m_keptNearEnd >= 0)
        ::close(m_keptNearEnd);
}

Result<std::unique_ptr<SerialPort>> SerialPort::Open(std::wstring_view portName)
{
    Registry registry;
    // A value that is missing, is not text, or is empty text answers FileNotFound, as a port that
    // does not exist would.
    auto value = registry.GetValue(RegistryRoot::LocalMachine, kSerialPortTableKey, portName);
    if (!value.Ok())
        return Fail(Error::FileNotFound);
    if (value->Type != RegistryType::Text || value->Text.empty())
        return Fail(Error::FileNotFound);
    return OpenHostDevice(WideToUtf8(value->Text));
}

Result<std::unique_ptr<SerialPort>> SerialPort::OpenHostDevice(const std::string& path)
{
    // O_NOCTTY keeps the line from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting for carrier and makes reads and writes return EAGAIN, so that all waiting goes
    // through Wait.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return FailErrno();
    // The termios and modem calls need a terminal, so a path to anything else is refused.
    if (!::isatty(descriptor)) {
        ::close(descriptor);
        return Fail(Error::InvalidHandle);
    }
    // No sharing: later opens of the line are refused while it is held.
    (void)::ioctl(descriptor, TIOCEXCL);
    const int cancelEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (cancelEvent < 0) {
        const Error error = FailErrno();
        ::close(descriptor);
        return error;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(descriptor, cancelEvent, -1));
}

Result<SerialPort::PseudoTerminal> SerialPort::OpenPseudoTerminal()
{
    // posix_openpt is not given O_NONBLOCK; it is added further down.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return FailErrno();
    char name[128] = {};
    // grantpt and unlockpt make the slave openable, and ptsname_r gives the path that is handed
    // out as SlavePath.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        const Error error = FailErrno();
        ::close(master);
        return error;
    }
    const int nearEnd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int cancelEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (nearEnd < 0 || cancelEvent < 0) {
        const Error error = FailErrno();
        ::close(master);
        if (nearEnd >= 0)
            ::close(nearEnd);
        if (cancelEvent >= 0)
            ::close(cancelEvent);
        return error;
    }
    termios line {};
    // Line settings of a pseudo-terminal belong to its slave side, so a later opener of SlavePath
    // also gets raw bytes.
    if (::tcgetattr(nearEnd, &line) == 0) {
        MakeRaw(line);
        (void)::tcsetattr(nearEnd, TCSANOW, &line);
    }
    const int flags = ::fcntl(master, F_GETFL);
    (void)::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    PseudoTerminal pair;
    pair.Master.reset(new SerialPort(master, cancelEvent, nearEnd));
    pair.SlavePath = name;
    return pair;
}

Status SerialPort::Configure(const SerialSettings& settings)
{
    termios line {};
    if (::tcgetattr(m_descriptor, &line) != 0)
        return FailErrno();
    MakeRaw(line);
    const speed_t speed = SpeedOf(settings.BaudRate);
    cfsetispeed(&line, speed);
    cfsetospeed(&line, speed);
    // Data bits other than 5, 6 or 7, 0 included, give 8.
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (settings.DataBits) {
    case 5: line.c_cflag |= CS5; break;
    case 6: line.c_cflag |= CS6; break;
    case 7: line.c_cflag |= CS7; break;
    default: line.c_cflag |= CS8; break;
    }
    // The parity codes are 0 none, 1 odd, 2 even, 3 mark and 4 space; CMSPAR together with PARODD
    // makes the parity bit always 1, and without PARODD always 0.
    line.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (settings.Parity) {
    case 1: line.c_cflag |= PARENB | PARODD; break;
    case 2: line.c_cflag |= PARENB; break;
    case 3: line.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: line.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (settings.Parity != 0)
        line.c_iflag |= INPCK;
    // Any non-zero StopBits gives two stop bits.
    if (settings.StopBits != 0)
        line.c_cflag |= CSTOPB;
    else
        line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    if (settings.CtsFlow)
        line.c_cflag |= CRTSCTS;
    if (settings.XonXoffOut)
        line.c_iflag |= IXON;
    if (settings.XonXoffIn)
        line.c_iflag |= IXOFF;
    if (::tcsetattr(m_descriptor, TCSANOW, &line) != 0)
        return FailErrno();
    // DTR is only ever raised here, and the result is ignored, so Configure succeeds on a line
    // without DTR.
    if (settings.DtrControl != 0)
        (void)SetDtr(true);
    return {};
}

// A cancel takes precedence over readiness and over a timeout. POLLERR or POLLNVAL give ReadFault
// even when waiting to write, while POLLHUP counts as ready. A negative timeout waits without
// limit, and EINTR restarts the poll with the full timeout.
Status SerialPort::Wait(WaitFor what, int timeoutMs) const
{
    for (;;) {
        pollfd waits[2] = {
            { m_descriptor, static_cast<short>(what == WaitFor::Read ? POLLIN : POLLOUT), 0 },
            { m_cancelEvent, POLLIN, 0 },
        };
        const int ready = ::poll(waits, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno();
        }
        if (waits[1].revents != 0)
            return Fail(Error::OperationAborted);
        if (ready == 0)
            return Fail(Error::Timeout);
        if (waits[0].revents & (POLLERR | POLLNVAL))
            return Fail(Error::ReadFault);
        return {}; // ready, or a hang-up the next call reports
    }
}

// Blocks until the first byte arrives, then keeps filling the buffer while bytes come within the
// interval of each other. For example, with an interval of 50 and a length of 100, ten bytes
// followed by 50 ms of silence return 10. An interval of 0 returns whatever the first successful
// read gave.
Result<size_t> SerialPort::Read(void* data, size_t length)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        if (IsCancelled())
            return Fail(Error::OperationAborted);
        // The first byte is waited for without limit, the next ones for the
        // interval only.
        const int timeoutMs = done == 0 ? -1 : static_cast<int>(m_readIntervalMs.load());
        if (done > 0 && timeoutMs == 0)
            break;
        if (Status waited = Wait(WaitFor::Read, timeoutMs); !waited) {
            if (waited.GetError() == Error::Timeout)
                break;
            return waited.GetError();
        }
        const ssize_t got = ::read(m_descriptor, bytes + done, length - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        // EAGAIN after a ready poll, or a signal, goes back round the loop to wait again.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // 0 or EIO: the far end of the line has gone.
        if (done > 0)
            break;
        return got == 0 ? Fail(Error::BrokenPipe) : FailErrno();
    }
    return done;
}

// A timeout becomes false rather than an error, though Wait has already recorded Timeout as the
// last error.
Result<bool> SerialPort::WaitReadable(int timeoutMs) const
{
    Status waited = Wait(WaitFor::Read, timeoutMs);
    if (waited)
        return true;
    if (waited.GetError() == Error::Timeout)
        return false;
    return waited.GetError();
}

// Never waits. If nothing is queued the answer is 0 rather than an error, and a read of 0 from a
// gone far end also answers 0, unlike Read.
Result<size_t> SerialPort::ReadQueued(void* data, size_t length)
{
    if (IsCancelled())
        return Fail(Error::OperationAborted);
    const ssize_t got = ::read(m_descriptor, data, length);
    if (got >= 0)
        return static_cast<size_t>(got);
    if (errno == EAGAIN || errno == EINTR)
        return size_t { 0 };
    return FailErrno();
}

Result<size_t> SerialPort::GetQueuedBytes() const
{
    int count = 0;
    if (::ioctl(m_descriptor, FIONREAD, &count) != 0)
        return FailErrno();
    return static_cast<size_t>(count);
}

// The write is bounded when either timeout is non-zero: 2 ms per byte, 100 bytes and a 40 ms
// constant give a deadline 240 ms away. Bytes written by the deadline are returned as the count,
// not as an error.
Result<size_t> SerialPort::Write(const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const SerialWriteTimeouts timeouts = GetWriteTimeouts();
    const bool bounded = timeouts.PerByteMs != 0 || timeouts.ConstantMs != 0;
    const uint64_t deadline
        = ClockNowMs() + static_cast<uint64_t>(timeouts.PerByteMs) * length + timeouts.ConstantMs;
    size_t done = 0;
    while (done < length) {
        if (IsCancelled())
            return Fail(Error::OperationAborted);
        const ssize_t wrote = ::write(m_descriptor, bytes + done, length - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EINTR)
            return FailErrno();
        int sliceMs = -1;
        if (bounded) {
            // The deadline is on the one clock, looked at between slices of
            // real-time waiting (a manual clock moves while the line waits).
            const uint64_t now = ClockNowMs();
            if (now >= deadline)
                break;
            sliceMs = static_cast<int>(std::min<uint64_t>(deadline - now, kWriteSliceMs));
        }
        // A timed-out slice only sends the loop back to try the write again and to look at the
        // deadline.
        if (Status waited = Wait(WaitFor::Write, sliceMs); !waited && waited.GetError() != Error::Timeout)
            return waited.GetError();
    }
    return done;
}

void SerialPort::SetWriteTimeouts(const SerialWriteTimeouts& timeouts)
{
    // The new timeouts take effect with the next Write, which reads both values once at its start.
    m_writePerByteMs.store(timeouts.PerByteMs);
    m_writeConstantMs.store(timeouts.ConstantMs);
}

SerialWriteTimeouts SerialPort::GetWriteTimeouts() const
{
    return SerialWriteTimeouts { m_writePerByteMs.load(), m_writeConstantMs.load() };
}

// Answers whether the port is cancelled, either at once or after the event fires or the timeout
// passes.
bool SerialPort::WaitForCancel(int timeoutMs) const
{
    if (IsCancelled())
        return true;
    pollfd cancel = { m_cancelEvent, POLLIN, 0 };
    while (::poll(&cancel, 1, timeoutMs) < 0 && errno == EINTR) { }
    return IsCancelled();
}

void SerialPort::WaitUntilTaken(int timeoutMs) const
{
    // Only a master can see whether its bytes were taken, through the near end's input queue; a
    // host device returns at once.
    if (m_keptNearEnd < 0)
        return;
    // Written bytes reach the near end's queue a moment after the write, so
    // an empty queue counts only when it stays empty for a few looks.
    int emptyLooks = 0;
    // Looks every 5 ms. With timeoutMs 100 that is at most 20 looks, or it stops after four empty
    // looks in a row (about 20 ms). A failing ioctl or a cancel also ends the wait.
    for (int waited = 0; waited < timeoutMs && emptyLooks < 4; waited += 5) {
        int queued = 0;
        if (::ioctl(m_keptNearEnd, FIONREAD, &queued) != 0)
            return;
        emptyLooks = queued == 0 ? emptyLooks + 1 : 0;
        pollfd none = { m_cancelEvent, POLLIN, 0 };
        if (::poll(&none, 1, 5) > 0)
            return; // cancelled
    }
}

uint32_t SerialPort::GetModemStatus() const
{
    int lines = 0;
    if (::ioctl(m_descriptor, TIOCMGET, &lines) != 0) {
        // A line without modem lines (a pseudo-terminal): what its far end
        // tells, when it does.
        dev_t number = 0;
        if (!DeviceNumber(m_descriptor, number))
            return 0;
        {
            std::lock_guard lock(g_pseudoLinesLock);
            const auto found = g_pseudoLines.find(number);
            // The map answers for a master in this process; the published file is read only when
            // no master here set the bits.
            if (found != g_pseudoLines.end())
                return found->second;
        }
        return ReadPublishedPseudoLines(number).value_or(0);
    }
    // Translates the host's TIOCM bits into the kModem bits, leaving out DTR and RTS, which this
    // side drives.
    uint32_t status = 0;
    if (lines & TIOCM_CTS)
        status |= kModemCts;
    if (lines & TIOCM_DSR)
        status |= kModemDsr;
    if (lines & TIOCM_RI)
        status |= kModemRing;
    if (lines & TIOCM_CD)
        status |= kModemCarrier;
    return status;
}

void SerialPort::SetNearEndModemStatus(uint32_t bits)
{
    dev_t nearEnd = 0;
    // A host device has no near end (-1) and is left unchanged.
    if (!DeviceNumber(m_keptNearEnd, nearEnd))
        return;
    std::lock_guard lock(g_pseudoLinesLock);
    // Publishing while the lock is held keeps the file in the same order as the map updates.
    g_pseudoLines[nearEnd] = bits;
    PublishPseudoLines(nearEnd, bits);
}

Status SerialPort::SetDtr(bool on)
{
    int bits = TIOCM_DTR;
    if (::ioctl(m_descriptor, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
        return FailErrno();
    return {};
}

void SerialPort::Cancel()
{
    // The flag is set before the eventfd is written, and neither is cleared or read back in these
    // methods, so the port stays cancelled and every later wait ends at once.
    m_cancelled.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_cancelEvent, &one, sizeof one);
}

} // namespace Platform
