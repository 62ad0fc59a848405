/*
 * Sends AT commands over a serial port and reads the modem's carriage-return-ended reply lines.
 * Open wraps a SerialPort and sets its baud rate only for a speed on the standard list. Command
 * and Dial each run one Exchange, which drains stale input, writes the command, then feeds
 * complete lines to a callback until that callback reports the final line or the deadline passes.
 * The SIM, registration and operator queries build on Command and on FindInformation, which reads
 * the information line just before the final code. m_registrationState persists between
 * WaitNetworkRegistration calls.
 */
#include "platform/ModemLine.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <functional>

namespace Platform {

namespace {

// The reply buffer of one exchange: a line longer than this is cut.
constexpr size_t kReplyBufferBytes = 128;
// How long one look at the port waits before the deadline is checked again.
constexpr int kPollSliceMs = 20;

// One whole reply line, in its verbose or numeric form, and the final reply it ends a Command
// with.
struct FinalCode {
    std::string_view Line;
    ModemReply Reply;
};
constexpr std::array<FinalCode, 4> kFinalCodes { {
    { "OK", ModemReply::Success },
    { "0", ModemReply::Success },
    { "ERROR", ModemReply::Failure },
    { "4", ModemReply::Failure },
} };

struct DialCode {
    std::string_view Line;
    bool Prefix; // the line begins with the text (a speed may follow)
    DialResult Result;
};
// Searched in order and the first match wins; a Prefix entry matches the start of a line, so
// "CONNECT 9600" gives Connect.
constexpr std::array<DialCode, 16> kDialCodes { {
    { "CONNECT", true, DialResult::Connect },
    { "BUSY", false, DialResult::Busy },
    { "NO CARRIER", false, DialResult::NoCarrier },
    { "NO ANSWER", false, DialResult::NoAnswer },
    { "NO DIALTONE", false, DialResult::NoDialTone },
    { "NO DIAL TONE", false, DialResult::NoDialTone },
    { "ERROR", false, DialResult::Error },
    { "OK", false, DialResult::Ok },
    { "0", false, DialResult::Ok },
    { "1", true, DialResult::Connect },
    { "3", false, DialResult::NoCarrier },
    { "4", false, DialResult::Error },
    { "6", false, DialResult::NoDialTone },
    { "7", false, DialResult::Busy },
    { "8", false, DialResult::NoAnswer },
    { "9", false, DialResult::Connect },
} };

// Only these rates are applied in Open; any other speed leaves the port's settings as
// SerialPort::Open made them.
constexpr uint32_t kStandardSpeeds[]
    = { 110, 300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 56000, 115200, 128000, 256000 };

// Drops leading spaces and tabs only: "  READY" gives "READY", and trailing blanks stay.
std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

} // namespace

bool ModemLine::IsStandardSpeed(uint32_t speed)
{
    return std::find(std::begin(kStandardSpeeds), std::end(kStandardSpeeds), speed) != std::end(kStandardSpeeds);
}

bool ModemLine::IsValidPin(std::string_view pin)
{
    // Four to eight ASCII digits: "1234" passes, while "123" and "12a4" fail.
    return pin.size() >= 4 && pin.size() <= 8
        && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::unique_ptr<ModemLine>> ModemLine::Open(std::wstring_view portName, uint32_t speed)
{
    auto port = SerialPort::Open(portName);
    if (!port.Ok())
        return port.GetError();
    if (IsStandardSpeed(speed)) {
        SerialSettings settings;
        settings.BaudRate = speed;
        if (Status configured = (*port)->Configure(settings); !configured.Ok())
            return configured.GetError();
    }
    return std::make_unique<ModemLine>(std::move(*port));
}

ModemLine::ModemLine(std::unique_ptr<SerialPort> port)
    : m_port(std::move(port))
{
}

ModemLine::~ModemLine() = default;

// Reads until a read fails or returns nothing, so leftover bytes from an earlier exchange cannot
// be taken as the reply to the next command.
void ModemLine::Purge()
{
    char buffer[kReplyBufferBytes];
    for (;;) {
        auto got = m_port->ReadQueued(buffer, sizeof buffer);
        if (!got.Ok() || *got == 0)
            return;
    }
}

ModemAnswer ModemLine::Command(std::string_view command, uint32_t timeoutMs)
{
    ModemAnswer answer;
    // Every line is kept, the final code included; the callback returns true, ending the exchange,
    // once a line set Reply away from NoReply.
    Exchange(command, timeoutMs, [&answer](const std::string& line) {
        for (const FinalCode& code : kFinalCodes) {
            if (line == code.Line) {
                answer.Reply = code.Reply;
                break;
            }
        }
        answer.Lines.push_back(line);
        return answer.Reply != ModemReply::NoReply;
    });
    return answer;
}

DialAnswer ModemLine::Dial(std::string_view command, uint32_t timeoutMs)
{
    DialAnswer answer;
    // Lines matching no dial code, such as an echo, are skipped and not kept; only the matching
    // line is stored.
    Exchange(command, timeoutMs, [&answer](const std::string& line) {
        for (const DialCode& code : kDialCodes) {
            const bool matches = code.Prefix ? line.starts_with(code.Line) : line == code.Line;
            if (matches) {
                answer.Result = code.Result;
                answer.Line = line;
                return true;
            }
        }
        return false;
    });
    if (answer.Result == DialResult::Connect) {
        // For "CONNECT 9600" this skips the seven letters and the blank, and from_chars parses
        // 9600 into Speed; when no digits follow, Speed keeps its value.
        const std::string_view speed = SkipBlanks(std::string_view(answer.Line).substr(7));
        std::from_chars(speed.data(), speed.data() + speed.size(), answer.Speed);
    }
    return answer;
}

// Returns nothing: on a failed or short write the callback is never called, so the caller's answer
// keeps its defaults.
void ModemLine::Exchange(
    std::string_view command, uint32_t timeoutMs, const std::function<bool(const std::string&)>& takeLine)
{
    Purge();
    auto written = m_port->Write(command.data(), command.size());
    if (!written.Ok() || *written != command.size())
        return;
    // Fixed once, so time the callback spends counts against the same timeout.
    const uint64_t deadline = ClockNowMs() + timeoutMs;
    std::string pending; // text not yet ended by a carriage return
    char buffer[kReplyBufferBytes];
    for (bool ended = false; !ended;) {
        const uint64_t now = ClockNowMs();
        if (now >= deadline)
            break;
        const int slice = static_cast<int>(std::min<uint64_t>(deadline - now, kPollSliceMs));
        // With a manual clock each wait lasts the full slice of real time, whatever time is left
        // on the clock.
        auto readable = m_port->WaitReadable(IsManualClock() ? kPollSliceMs : slice);
        if (!readable.Ok())
            break;
        // Nothing arrived in this slice, so the loop goes back to check the deadline.
        if (!*readable)
            continue;
        auto got = m_port->ReadQueued(buffer, sizeof buffer);
        if (!got.Ok())
            break;
        pending.append(buffer, *got);
        // Complete lines only: a part without its carriage return waits for
        // the rest; the lines after the final one stay unread.
        while (!ended) {
            // Leading CR and LF are skipped, so empty lines never reach the callback: with
            // "\r\nOK\r\n", start is 2, end is 4 and the line is "OK".
            const size_t start = pending.find_first_not_of("\r\n");
            if (start == std::string::npos) {
                pending.clear();
                break;
            }
            const size_t end = pending.find('\r', start);
            if (end == std::string::npos) {
                pending.erase(0, start);
                break;
            }
            const std::string line = pending.substr(start, end - start);
            // Erases up to but not including the '\r'; the next find_first_not_of skips it.
            pending.erase(0, end);
            ended = takeLine(line);
        }
        // A run-away line does not grow without bound.
        if (pending.size() >= kReplyBufferBytes)
            pending.clear();
    }
}

// Only a successful answer with at least one line before the final code counts; the line just
// before it is searched, so {"+CPIN: READY", "OK"} gives "READY".
bool ModemLine::FindInformation(const ModemAnswer& answer, std::string_view prefix, std::string& text)
{
    if (answer.Reply != ModemReply::Success || answer.Lines.size() < 2)
        return false;
    const std::string_view line = answer.Lines[answer.Lines.size() - 2];
    const size_t at = line.find(prefix);
    if (at == std::string_view::npos)
        return false;
    text = SkipBlanks(line.substr(at + prefix.size()));
    return true;
}

bool ModemLine::Probe(int tries)
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Each try waits up to 2 s with 500 ms between tries; a count of zero or below sends
        // nothing and returns false.
        if (Command("AT\r\n", 2000).Reply == ModemReply::Success)
            return true;
        Sleep(500);
    }
    return false;
}

SimPinState ModemLine::GetSimPinState()
{
    // Retries every second only while the modem gives no OK; an OK without a readable +CPIN line
    // ends at once with Unknown.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ModemAnswer answer = Command("AT+CPIN?\r\n", 2000);
        if (answer.Reply == ModemReply::Success) {
            std::string state;
            if (!FindInformation(answer, "+CPIN:", state))
                return SimPinState::Unknown;
            if (state.starts_with("READY"))
                return SimPinState::Ready;
            if (state.starts_with("SIM PIN"))
                return SimPinState::PinNeeded;
            return SimPinState::Unknown;
        }
        Sleep(1000);
    }
    return SimPinState::Unknown;
}

bool ModemLine::EnterSimPin(std::string_view pin)
{
    // A SIM that is already ready needs no PIN, so none is sent.
    const SimPinState state = GetSimPinState();
    if (state == SimPinState::Ready)
        return true;
    // Only digits reach the modem: a PIN with a quote or a line end would
    // end the command early and smuggle another one in.
    if (state != SimPinState::PinNeeded || !IsValidPin(pin))
        return false;
    const std::string command = "AT+CPIN=\"" + std::string(pin) + "\"\r\n";
    if (Command(command, 10000).Reply != ModemReply::Success)
        return false;
    // The OK alone is not taken as success; the state is read again and must now be Ready.
    return GetSimPinState() == SimPinState::Ready;
}

bool ModemLine::WaitNetworkRegistration(int tries)
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        const ModemAnswer answer = Command("AT+CREG?\r\n", 1000);
        std::string fields;
        if (FindInformation(answer, "+CREG:", fields)) {
            const size_t comma = fields.find(',');
            if (comma != std::string::npos) {
                const std::string_view second = std::string_view(fields).substr(comma + 1);
                int32_t state = 0;
                // "+CREG: 0,1" yields the second field 1; when the digits do not parse, 0 is
                // stored.
                std::from_chars(second.data(), second.data() + second.size(), state);
                m_registrationState = state;
            }
        }
        // When this try got no usable reply, the value stored by an earlier try or call decides.
        if (m_registrationState == 1 || m_registrationState == 5 || m_registrationState == 8)
            return true;
        Sleep(1000);
    }
    return false;
}

bool ModemLine::SelectOperator(int32_t operatorCode)
{
    char command[48];
    // A code below 1 sends the command without an operator; any other is quoted in decimal, so
    // 12345 gives AT+COPS=001,002,"12345".
    if (operatorCode < 1)
        std::snprintf(command, sizeof command, "AT+COPS=000\r\n");
    else
        std::snprintf(command, sizeof command, "AT+COPS=001,002,\"%ld\"\r\n", static_cast<long>(operatorCode));
    return Command(command, 10000).Reply == ModemReply::Success;
}

bool ModemLine::GetCurrentOperator(std::string& name)
{
    std::string fields;
    if (!FindInformation(Command("AT+COPS?\r\n", 10000), "+COPS:", fields))
        return false;
    // mode,format,"name"
    const size_t first = fields.find(',');
    // The second comma is searched for only after a first one was found.
    const size_t second = first == std::string::npos ? first : fields.find(',', first + 1);
    if (second == std::string::npos)
        return false;
    std::string text = fields.substr(second + 1);
    // Cuts the first and last characters without checking them, so "\"Net\"" gives Net.
    if (text.size() >= 2)
        text = text.substr(1, text.size() - 2);
    name = text;
    return true;
}

} // namespace Platform
