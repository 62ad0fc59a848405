/*
 * Drives a dial-up modem on a serial device through AT commands. ReadSettings splits the settings
 * text into the dial number, the connect timeout and the idle time. Connect finds and opens the
 * device, resets and sets up the modem, then dials; the link counts as up only while the line
 * status shows carrier. Command is the single exchange used by every step: it writes the text,
 * gathers reply lines and matches them against kReplies to set m_lastResult. The recursive m_lock
 * lets Connect and HangUpLocked call Command, and Command call Escape, while the lock is already
 * held.
 */
#include "links/TInterfaceModem.h"

#include "platform/Clock.h"
#include "platform/Text.h"

#include <chrono>
#include <cwctype>
#include <thread>

namespace VekAgent {

namespace {

constexpr uint32_t kInitTimeoutMs = 2000;
constexpr int kInitAttempts = 5;
constexpr uint32_t kSetupTimeoutMs = 1000;
constexpr uint32_t kHangUpTimeoutMs = 2000;
constexpr uint32_t kEscapePauseMs = 1000;
constexpr uint32_t kEscapeTimeoutMs = 2000;
constexpr uint32_t kRedialPauseMs = 500;
// Line status value that Connect, IsConnectedLocked and HangUpLocked take as carrier present.
constexpr int32_t kCarrier = 2;
// What a dial command takes of the number.
constexpr size_t kDialDigits = 35;

// The modem's replies in the order they are compared: a text ending in '*'
// matches every line that begins with the rest, any other a whole line
// (case as written).
struct TReply {
    std::string_view Text;
    bool Success;
    uint32_t Result;
};
// The first entry that matches wins, so order matters. For example, "CONNECT 9600" matches
// "CONNECT*", and any line beginning with '1', such as "1" or "12", matches the last entry.
constexpr TReply kReplies[] = {
    { "OK", true, TInterfaceModem::kResultOk },
    { "ERROR", false, TInterfaceModem::kResultError },
    { "NO CARRIER", false, TInterfaceModem::kResultNoCarrier },
    { "NO DIAL TONE", false, TInterfaceModem::kResultNoDialTone },
    { "BUSY", false, TInterfaceModem::kResultBusy },
    { "NO ANSWER", false, TInterfaceModem::kResultNoAnswer },
    { "CONNECT*", true, TInterfaceModem::kResultOk },
    { "0", true, TInterfaceModem::kResultOk },
    { "3", false, TInterfaceModem::kResultNoCarrier },
    { "4", false, TInterfaceModem::kResultError },
    { "5", false, TInterfaceModem::kResultOk },
    { "6", false, TInterfaceModem::kResultNoDialTone },
    { "7", false, TInterfaceModem::kResultBusy },
    { "8", false, TInterfaceModem::kResultNoAnswer },
    { "9", true, TInterfaceModem::kResultOk },
    { "1*", true, TInterfaceModem::kResultOk },
};

const TReply* MatchReply(std::string_view line)
{
    // A starred entry compares only the text before its '*' as a prefix, so "CONNECT*" tests
    // starts_with("CONNECT").
    for (const TReply& reply : kReplies) {
        if (reply.Text.ends_with('*') ? line.starts_with(reply.Text.substr(0, reply.Text.size() - 1))
                                      : line == reply.Text)
            return &reply;
    }
    // Lines that match no entry, such as the command's echo, leave the exchange waiting.
    return nullptr;
}

// A decimal field: its value when all digits, 0 when not, the default when
// empty.
uint32_t ReadNumber(std::wstring_view field, uint32_t fallback)
{
    // Examples: "" gives fallback, "2500" gives 2500, "25a" gives 0, and "99999999999" is clamped
    // to 4294967295.
    if (field.empty())
        return fallback;
    uint64_t value = 0;
    for (const wchar_t c : field) {
        if (!std::iswdigit(c))
            return 0;
        // The clamp runs after every digit, so the 64-bit value stays below about 4.3e10 and can
        // never wrap.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - L'0'), UINT32_MAX);
    }
    return static_cast<uint32_t>(value);
}

} // namespace

TInterfaceModem::TSettings TInterfaceModem::ReadSettings(std::wstring_view text)
{
    TSettings settings;
    std::vector<std::wstring_view> fields;
    // The loop stops after three fields, so text after a third ';' is ignored. Because start may
    // equal text.size(), empty text still gives one empty field, and "555;" gives "555" and "".
    for (size_t start = 0; start <= text.size() && fields.size() < 3;) {
        const size_t end = std::min(text.find(L';', start), text.size());
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!fields.empty())
        settings.DialNumber = std::wstring(fields[0].substr(0, kDialNumberChars));
    if (fields.size() > 1)
        settings.ConnectTimeoutMs = ReadNumber(fields[1], kDefaultConnectTimeoutMs);
    if (fields.size() > 2)
        settings.IdleSeconds = ReadNumber(fields[2], kDefaultIdleSeconds);
    return settings;
}

// The settings are parsed before the base is built, because the base constructor needs the idle
// seconds.
TInterfaceModem::TInterfaceModem(
    std::wstring_view name, std::wstring_view deviceName, TFindDevice findDevice, std::wstring_view settings)
    : TInterfaceModem(name, deviceName, std::move(findDevice), ReadSettings(settings))
{
}

TInterfaceModem::TInterfaceModem(
    std::wstring_view name, std::wstring_view deviceName, TFindDevice findDevice, TSettings settings)
    : TInterfaceDirect(name, deviceName, settings.IdleSeconds)
    , m_findDevice(std::move(findDevice))
    , m_dialNumber(std::move(settings.DialNumber))
    , m_connectTimeoutMs(settings.ConnectTimeoutMs)
{
}

TInterfaceModem::~TInterfaceModem()
{
    // The timer is stopped before the lock is taken, because a timer callback could otherwise run
    // Disconnect while members are being destroyed.
    StopIdleTimer(); // the timer never calls into a half-destroyed modem
    std::lock_guard lock(m_lock);
    HangUpLocked();
}

std::wstring TInterfaceModem::Describe() const
{
    // Rebuilds text in the settings format, e.g. "555;60000;120", which ReadSettings parses back
    // to the same values.
    return m_dialNumber + L';' + std::to_wstring(m_connectTimeoutMs) + L';' + std::to_wstring(GetIdleSeconds());
}

bool TInterfaceModem::GetLastResult(uint32_t* code)
{
    // A null pointer fails without taking the lock.
    if (!code)
        return false;
    std::lock_guard lock(m_lock);
    *code = m_lastResult;
    return true;
}

bool TInterfaceModem::IsConnected()
{
    std::lock_guard lock(m_lock);
    return IsConnectedLocked();
}

bool TInterfaceModem::IsConnectedLocked()
{
    if (!m_connected)
        return false;
    // A null device while marked connected is treated like a lost carrier.
    if (m_device && m_device->GetLineStatus() == kCarrier)
        return true;
    // The carrier went: the line is closed and the modem takes commands.
    if (m_device)
        m_device->Close();
    // The state is reset here as a side effect, so a plain IsConnected call can close the device.
    m_commandMode = true;
    m_connected = false;
    return false;
}

bool TInterfaceModem::Connect()
{
    std::lock_guard lock(m_lock);
    if (!IsConnectedLocked()) {
        const std::wstring& deviceName = GetDeviceName();
        // The device is looked up again on every connect that finds no link; an empty device name
        // asks for "Default".
        m_device = m_findDevice ? m_findDevice(deviceName.empty() ? L"Default" : deviceName) : nullptr;
        if (!m_device || !m_device->Open(nullptr))
            return false;
        const int32_t line = m_device->GetLineStatus();
        if (line == 0) {
            m_lastResult = kResultNoLineStatus; // no modem on this line
            HangUpLocked();
            return false;
        }
        // With m_commandMode false, the first AT command below runs Escape first.
        if (m_commandMode && line > 1)
            m_commandMode = false; // on line already: the first command escapes
        // Up to 5 ATZ0 resets, each waiting up to 2000 ms, so about 10 s at worst. Setup and
        // dialling go ahead even if every reset fails.
        for (int attempt = 0; attempt < kInitAttempts && !Command("ATZ0", kInitTimeoutMs); ++attempt) {
        }
        (void)Command("ATE0M0V1&C1", kSetupTimeoutMs);
        // The wide number becomes ANSI and is cut to 35 characters. The dial waits up to
        // m_connectTimeoutMs for its reply.
        const std::string number = Platform::WideToAnsi(m_dialNumber).substr(0, kDialDigits);
        if (Command("ATDT" + number, m_connectTimeoutMs)) {
            // A successful dial puts the modem in data mode, but the link counts as up only if
            // carrier is also present.
            m_commandMode = false;
            m_connected = m_device->GetLineStatus() == kCarrier;
        }
    }
    if (!m_connected)
        return false;
    // This is reached both after a fresh dial and when the link was already up.
    return TInterface::Connect();
}

bool TInterfaceModem::Disconnect()
{
    std::lock_guard lock(m_lock);
    return HangUpLocked();
}

bool TInterfaceModem::HangUpLocked()
{
    if (!m_connected)
        return false;
    // The base disconnect runs first, so the idle timer cannot fire during the hang-up.
    TInterface::Disconnect(); // the idle timer stops
    if (m_device) {
        if (m_device->GetLineStatus() == kCarrier) {
            m_device->Close();
            // The device is closed and reopened after 500 ms before ATH0. Because m_commandMode is
            // still false here, Command first escapes with a 1000 ms pause and "+++".
            Platform::Sleep(kRedialPauseMs);
            m_device->Open(nullptr);
            (void)Command("ATH0", kHangUpTimeoutMs);
        }
        m_device->Close();
    }
    m_commandMode = true;
    m_connected = false;
    // Returns true even if ATH0 got no reply, since only the local state is reset.
    return true;
}

bool TInterfaceModem::Escape()
{
    // Runs inside Command with m_lock held. "+++" has no AT prefix, so Command neither recurses
    // into Escape nor adds CR LF.
    Platform::Sleep(kEscapePauseMs);
    m_commandMode = Command("+++", kEscapeTimeoutMs);
    return m_commandMode;
}

bool TInterfaceModem::Probe()
{
    constexpr int kTries = 30;
    constexpr uint32_t kAnswerMs = 2000;
    constexpr uint32_t kPauseMs = 500;
    // Worst case is 30 × (2000 + 500) ms, about 75 s.
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (Command("AT", kAnswerMs))
            return true;
        Platform::Sleep(kPauseMs);
    }
    return false;
}

bool TInterfaceModem::Command(std::string_view command, uint32_t timeoutMs, std::vector<std::string>* lines)
{
    std::lock_guard lock(m_lock);
    if (!m_device) {
        m_lastResult = kResultShortWrite;
        return false;
    }
    // Input still waiting from earlier is discarded, so old replies cannot match this command.
    m_device->Flush();
    std::string text(command);
    if (text.starts_with("AT")) {
        // A failed escape is ignored and the command is sent anyway.
        if (!m_commandMode)
            Escape();
        text += "\r\n";
    }
    const int32_t wrote = m_device->Send(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (wrote != static_cast<int32_t>(text.size())) {
        m_lastResult = kResultShortWrite;
        return false;
    }

    const uint32_t start = Platform::GetTickCount();
    std::string pending; // what came after the last complete line
    const TReply* matched = nullptr;
    uint8_t buffer[128];
    while (!matched) {
        // Reads one byte less than the buffer size, at most 127 bytes per read.
        const int32_t got = m_device->Read(buffer, sizeof buffer - 1);
        if (got > 0) {
            pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
            size_t at = 0;
            for (;;) {
                // Leading CR and LF are skipped, so lines are never empty. A line ends at the next
                // '\r'. For example, reads "\r\nOK" then "\r\n" keep "OK" pending after the first
                // read and match "OK" on the second.
                at = std::min(pending.find_first_not_of("\r\n", at), pending.size());
                const size_t end = pending.find('\r', at);
                if (end == std::string::npos)
                    break; // the line's end comes with a later read
                const std::string_view line = std::string_view(pending).substr(at, end - at);
                if (lines)
                    lines->emplace_back(line);
                // After a match, the rest of the same read still goes into lines, but only the
                // first match sets the result.
                if (!matched)
                    matched = MatchReply(line);
                at = end;
            }
            pending.erase(0, at);
        } else {
            // Nothing yet: a moment, without holding up the caller's clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The unsigned subtraction stays right when the tick count wraps. With timeoutMs 0, the
        // first read that has no match ends the wait.
        if (!matched && Platform::GetTickCount() - start >= timeoutMs)
            break;
    }
    if (!matched) {
        m_lastResult = kResultNoReply;
        return false;
    }
    m_lastResult = matched->Result;
    return matched->Success;
}

} // namespace VekAgent
