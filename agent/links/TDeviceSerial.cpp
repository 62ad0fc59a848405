/*
 * Drives a serial port as a single-peer device. A settings text is parsed into line settings at
 * construction, Open opens and configures the port, Receive cuts frames from the byte stream, and
 * Send writes every byte. The port is a shared pointer swapped under m_lock, so Close can take it
 * away and cancel it while a reader or writer still holds its own reference and sees the cancel.
 * Reopen replaces a lost port only when no other sender has done so already.
 */
#include "links/TDeviceSerial.h"

#include "platform/Clock.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>

namespace VekAgent {

namespace {

// Only these exact rates are taken from the settings; any other number leaves the current rate.
constexpr uint32_t kBaudRates[] = { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600,
    115200, 128000, 256000 };
// The parity value is the letter's index here: N 0, O 1, E 2, M 3, S 4.
constexpr wchar_t kParityLetters[] = L"NOEMS";

// A field of decimal digits only, as a number; -1 otherwise.
int64_t DecimalField(std::wstring_view field)
{
    // Nine digits at most, so the value stays below 10^9 and cannot overflow; an empty field, as
    // from a missing setting, gives -1.
    if (field.empty() || field.size() > 9)
        return -1;
    int64_t value = 0;
    for (const wchar_t c : field) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

void ApplySettings(std::wstring_view text, Platform::SerialSettings& settings)
{
    std::wstring_view fields[5];
    size_t count = 0;
    // Splits on semicolons into at most five fields, e.g. "9600;8;E;1,5;H"; when there are more,
    // the fifth field ends at its own semicolon and the rest is ignored.
    while (count < 5) {
        const size_t semicolon = text.find(L';');
        fields[count++] = text.substr(0, semicolon);
        if (semicolon == std::wstring_view::npos)
            break;
        text.remove_prefix(semicolon + 1);
    }
    if (const int64_t baud = DecimalField(fields[0]);
        std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) != std::end(kBaudRates))
        settings.BaudRate = static_cast<uint32_t>(baud);
    if (const int64_t bits = DecimalField(fields[1]); bits >= 4 && bits <= 8)
        settings.DataBits = static_cast<uint8_t>(bits);
    if (!fields[2].empty()) {
        const wchar_t* letter = std::wcschr(kParityLetters, std::towupper(fields[2].front()));
        // wcschr also finds the terminating null, which the *letter test turns away; a letter
        // outside NOEMS leaves the parity as it was.
        if (letter && *letter)
            settings.Parity = static_cast<uint8_t>(letter - kParityLetters);
    }
    std::wstring stop(fields[3]);
    // A comma counts as the decimal point, so "1,5" means 1.5 stop bits (StopBits 1).
    std::replace(stop.begin(), stop.end(), L',', L'.');
    if (stop == L"1" || stop == L"1.0")
        settings.StopBits = 0;
    else if (stop == L"1.5")
        settings.StopBits = 1;
    else if (stop == L"2" || stop == L"2.0")
        settings.StopBits = 2;
    if (!fields[4].empty()) {
        const wchar_t flow = static_cast<wchar_t>(std::towupper(fields[4].front()));
        // Only H (hardware handshake) and N (none) change the flow fields, and both turn software
        // flow off; any other letter keeps the fields as they were.
        if (flow == L'H' || flow == L'N') {
            const bool hardware = flow == L'H';
            settings.CtsFlow = hardware;
            settings.DsrFlow = hardware;
            settings.DtrControl = hardware ? 2 : 0;
            settings.DsrSensitivity = hardware;
            settings.XonXoffOut = false;
            settings.XonXoffIn = false;
        }
    }
}

} // namespace

TDeviceSerial::TDeviceSerial(std::wstring_view name, std::wstring_view portName, const wchar_t* settings)
    : TDevice(name)
    , m_portName(portName)
{
    // A four-character name gets a colon, e.g. COM1 becomes COM1:.
    if (m_portName.size() == 4 && m_portName.back() != L':')
        m_portName += L':';
    m_settings.DtrControl = 0;
    if (settings)
        ApplySettings(settings, m_settings);
}

TDeviceSerial::~TDeviceSerial()
{
    TDeviceSerial::Close();
}

std::unique_ptr<TDevice::TTarget> TDeviceSerial::CreateTarget(const wchar_t*, const wchar_t*)
{
    return nullptr;
}

bool TDeviceSerial::IsSame(const TDevice& other) const
{
    const auto* serial = dynamic_cast<const TDeviceSerial*>(&other);
    if (!serial)
        return false;
    const bool sameName = !GetName().empty() && !serial->GetName().empty()
        && Platform::EqualsNoCase(GetName(), serial->GetName());
    const bool samePort = !m_portName.empty() && !serial->m_portName.empty()
        && Platform::EqualsNoCase(m_portName, serial->m_portName);
    // A match by device name or by port name (case ignored, an empty name never matches) still
    // fails when only one of the two is open.
    return (sameName || samePort) && IsOpen() == serial->IsOpen();
}

bool TDeviceSerial::Open(const wchar_t*)
{
    std::lock_guard lock(m_lock);
    // Opening an open port does nothing; the settings argument is not used, since the settings
    // come from the constructor.
    if (m_port)
        return true;
    auto opened = Platform::SerialPort::Open(m_portName);
    if (!opened)
        return false;
    std::shared_ptr<Platform::SerialPort> port(std::move(opened.Value()));
    Prepare(*port);
    m_port = std::move(port);
    return true;
}

void TDeviceSerial::Prepare(Platform::SerialPort& port) const
{
    (void)port.Configure(m_settings);
    // A read ends with what its wake-up brought, without waiting for the
    // line to go quiet: Receive cuts frames itself, and a frame that
    // arrived whole is handed on at once (a quiet-time wait would cost every
    // frame eight characters' time).
    port.SetReadIntervalMs(0);
    // A write may take as long as its bytes need on the line, with a
    // millisecond per byte to spare.
    const uint32_t bits = m_settings.DataBits + 1u + (m_settings.StopBits == 0 ? 1u : 2u);
    // A character counts its start bit and counts 1.5 stop bits as 2: at 9600 baud with 8 data
    // bits and 1 stop bit that is 10 bits, 960 characters a second, 1000 / 960 + 1 = 2 ms per
    // byte. The max keeps a rate below the bit count from dividing by zero.
    const uint32_t perSecond = std::max(m_settings.BaudRate / bits, 1u);
    port.SetWriteTimeouts({ 1000 / perSecond + 1, 10 });
}

std::shared_ptr<Platform::SerialPort> TDeviceSerial::Reopen(const std::shared_ptr<Platform::SerialPort>& gone)
{
    std::lock_guard lock(m_lock);
    if (m_port != gone)
        return m_port; // closed, or another sender found the line back
    auto opened = Platform::SerialPort::Open(m_portName);
    // A failed reopen hands back the old port, so the sender tries again on it after its next
    // wait.
    if (!opened)
        return gone;
    std::shared_ptr<Platform::SerialPort> port(std::move(opened.Value()));
    Prepare(*port);
    m_port = port;
    return port;
}

void TDeviceSerial::SetPortName(std::wstring_view portName)
{
    std::lock_guard lock(m_lock);
    m_portName = portName;
}

bool TDeviceSerial::Close()
{
    std::shared_ptr<Platform::SerialPort> port;
    {
        std::lock_guard lock(m_lock);
        // Taken out under the lock and cancelled outside it; threads that still hold the port see
        // the cancel and end their read, write or wait.
        port = std::move(m_port);
    }
    if (port)
        port->Cancel();
    return true;
}

bool TDeviceSerial::IsOpen() const
{
    return GetPort() != nullptr;
}

std::shared_ptr<Platform::SerialPort> TDeviceSerial::GetPort() const
{
    std::lock_guard lock(m_lock);
    return m_port;
}

int32_t TDeviceSerial::Receive(uint8_t* buffer, size_t size, TTarget*)
{
    std::shared_ptr<Platform::SerialPort> port = GetPort();
    if (!port)
        return -1;
    for (;;) {
        // Frames cut from an earlier read are handed out one per call before the port is read
        // again.
        while (!m_frames.empty()) {
            std::vector<uint8_t> frame = std::move(m_frames.front());
            m_frames.pop_front();
            // A frame larger than the caller's buffer is skipped whole.
            if (frame.size() <= size && frame.size() <= INT32_MAX) {
                std::memcpy(buffer, frame.data(), frame.size());
                return static_cast<int32_t>(frame.size());
            }
        }
        uint8_t chunk[1024];
        auto got = port->Read(chunk, sizeof chunk);
        // A failed or empty read drops any half-assembled frame and ends the listener with -1.
        if (!got.Ok() || *got == 0) {
            m_assembler.Reset();
            return -1;
        }
        m_assembler.Feed(chunk, *got,
            [this](const uint8_t* frame, size_t length) { m_frames.emplace_back(frame, frame + length); });
    }
}

int32_t TDeviceSerial::Read(uint8_t* buffer, size_t size)
{
    std::shared_ptr<Platform::SerialPort> port = GetPort();
    if (!port)
        return 0;
    auto queued = port->GetQueuedBytes();
    if (!queued.Ok() || *queued == 0)
        return 0;
    auto got = port->ReadQueued(buffer, std::min({ size, *queued, size_t { INT32_MAX } }));
    return got.Ok() ? static_cast<int32_t>(*got) : 0;
}

int32_t TDeviceSerial::Send(TTarget*, const uint8_t* data, size_t length)
{
    std::shared_ptr<Platform::SerialPort> port = GetPort();
    if (!port || length > INT32_MAX)
        return -1;
    size_t done = 0;
    bool moved = false; // the last write moved bytes
    while (done < length) {
        auto wrote = port->Write(data + done, length - done);
        if (wrote.Ok() && *wrote > 0) {
            done += *wrote;
            moved = true;
            continue;
        }
        // The line of a host device that went away fails as a bad handle or
        // as an input/output error.
        const bool lineGone = !wrote.Ok()
            && (wrote.GetError() == Platform::Error::InvalidHandle
                || wrote.GetError() == Platform::Error::ReadFault);
        // A zero-byte write right after one that moved bytes earns a wait and a retry, and a
        // second one in a row fails; an error fails unless the line went away.
        if (wrote.Ok() ? !moved : !lineGone)
            return -1;
        moved = false;
        if (port->WaitForCancel(kRetryWaitMs))
            return -1; // closed meanwhile
        if (lineGone) {
            // Only a lost line is reopened; a zero-byte write is retried on the same port.
            port = Reopen(port);
            if (!port)
                return -1;
        }
    }
    return static_cast<int32_t>(done);
}

int32_t TDeviceSerial::GetLineStatus()
{
    std::shared_ptr<Platform::SerialPort> port = GetPort();
    if (!port)
        return 0;
    const uint32_t lines = port->GetModemStatus();
    // Carrier detect wins over DSR, and DSR counts only under hardware flow.
    if (lines & Platform::kModemCarrier)
        return 2;
    if (m_settings.DsrFlow && (lines & Platform::kModemDsr))
        return 1;
    return 0;
}

std::wstring TDeviceSerial::Describe() const
{
    const wchar_t parity = m_settings.Parity < 5 ? kParityLetters[m_settings.Parity] : L'?';
    const wchar_t* stop = m_settings.StopBits == 1 ? L"1.5" : m_settings.StopBits == 2 ? L"2" : L"1";
    // N or H needs all four handshake fields to match that mode, and S needs both XON/XOFF
    // directions; anything else shows as ?.
    wchar_t flow = L'?';
    if (!m_settings.CtsFlow && !m_settings.DsrFlow && m_settings.DtrControl == 0 && !m_settings.DsrSensitivity)
        flow = L'N';
    else if (m_settings.CtsFlow && m_settings.DsrFlow && m_settings.DtrControl == 2 && m_settings.DsrSensitivity)
        flow = L'H';
    else if (m_settings.XonXoffOut && m_settings.XonXoffIn)
        flow = L'S';
    return std::to_wstring(m_settings.BaudRate) + L";" + std::to_wstring(m_settings.DataBits) + L";" + parity + L";"
        + stop + L"." + flow;
}

bool TDeviceSerial::PulseDtr()
{
    if (m_settings.DtrControl != 2)
        return true;
    std::shared_ptr<Platform::SerialPort> port = GetPort();
    if (!port)
        return false;
    const bool dropped = port->SetDtr(false).Ok();
    Platform::Sleep(10);
    // DTR is raised again even when dropping it failed; the result is true only when both steps
    // worked.
    return port->SetDtr(true).Ok() && dropped;
}

} // namespace VekAgent
