// The AT exchange with a modem on a serial port: a command goes out, the
// modem's reply lines come back until a final result code or the time-out.
//
// Final codes, whole lines compared exactly: "OK" and "0" (numeric mode) are
// success, "ERROR" and "4" failure. Every other line (an echo, an
// information line such as "+CPIN: READY") is kept in the reply's lines.
// Input that arrives after a time-out is dropped by the next command, which
// purges the port before it writes.
//
// On top of the exchange sit the queries of a GSM modem that the runtime's
// dial-up connections and the agent's GSM control share: the SIM PIN state,
// entering the PIN, the network registration and the operator.
//
// Owned by one thread at a time; the port is closed with the object.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class SerialPort;

enum class ModemReply {
    Success, // "OK" or "0"
    Failure, // "ERROR" or "4"
    NoReply, // no final code before the time-out, or the command did not go out whole
};

// What the modem answered to one command.
struct ModemAnswer {
    ModemReply Reply = ModemReply::NoReply;
    std::vector<std::string> Lines; // every non-empty line, the final code included
};

// How a dial ended: "CONNECT" (with its speed), the modem's failures, or
// nothing before the time-out. Numeric codes count as their words.
enum class DialResult { NoReply, Connect, Busy, NoCarrier, NoAnswer, NoDialTone, Error, Ok };

struct DialAnswer {
    DialResult Result = DialResult::NoReply;
    std::string Line; // the line that ended the dial
    uint32_t Speed = 0; // after "CONNECT", when the modem tells it
};

// SIM states of "AT+CPIN?".
enum class SimPinState {
    Unknown = 0, // no answer, or a state asking for more than the PIN (PUK)
    Ready = 1,
    PinNeeded = 2,
};

class ModemLine {
public:
    // The speeds a modem port is set to; any other leaves the port's rate.
    [[nodiscard]] static bool IsStandardSpeed(uint32_t speed);

    // Opens the port by its terminal name ("COM3:") at that speed (a speed
    // that is not standard, or 0, leaves the port's rate).
    [[nodiscard]] static Result<std::unique_ptr<ModemLine>> Open(std::wstring_view portName, uint32_t speed);
    explicit ModemLine(std::unique_ptr<SerialPort> port);
    ~ModemLine();
    ModemLine(const ModemLine&) = delete;
    ModemLine& operator=(const ModemLine&) = delete;

    // Reads away whatever the port holds.
    void Purge();
    // Purges, writes the command exactly as given (its own CR LF) and reads
    // reply lines until a final code or timeoutMs (on the one clock).
    [[nodiscard]] ModemAnswer Command(std::string_view command, uint32_t timeoutMs);
    // A dial command ("ATDT...\r\n"): reads until a connect or a failure.
    [[nodiscard]] DialAnswer Dial(std::string_view command, uint32_t timeoutMs);

    // "AT\r\n" within 2000 ms, up to tries times with 500 ms after a try
    // without success; true at the first success.
    [[nodiscard]] bool Probe(int tries = 30);
    // "AT+CPIN?" (2000 ms) up to 10 times, 1000 ms apart.
    [[nodiscard]] SimPinState GetSimPinState();
    // A ready SIM needs nothing; one that needs its PIN is sent it (the PIN
    // must be 4 to 8 digits: anything else is never sent) and must then be
    // ready. Any other state fails.
    [[nodiscard]] bool EnterSimPin(std::string_view pin);
    // "AT+CREG?" (1000 ms) up to tries times, 1000 ms apart, until the state
    // is 1 (home), 5 (roaming) or 8 (emergency only). The last state read
    // stays in LastRegistrationState.
    [[nodiscard]] bool WaitNetworkRegistration(int tries = 10);
    [[nodiscard]] int32_t GetLastRegistrationState() const { return m_registrationState; }
    // Operator 0: automatic selection ("AT+COPS=000"); above 0: that numeric
    // operator; 10000 ms.
    [[nodiscard]] bool SelectOperator(int32_t operatorCode);
    // "AT+COPS?": the operator's name of the "+COPS:" line, quotes removed.
    [[nodiscard]] bool GetCurrentOperator(std::string& name);

    [[nodiscard]] SerialPort& GetPort() { return *m_port; }

    // True for 4 to 8 decimal digits: the only PIN a SIM is ever sent.
    [[nodiscard]] static bool IsValidPin(std::string_view pin);

private:
    // Purges, writes the command and hands each complete reply line to
    // takeLine until it answers true or timeoutMs passes.
    void Exchange(std::string_view command, uint32_t timeoutMs, const std::function<bool(const std::string&)>& takeLine);
    // The text after prefix (and blanks) in the line before the final code,
    // when the answer succeeded with at least two lines.
    [[nodiscard]] static bool FindInformation(const ModemAnswer& answer, std::string_view prefix, std::string& text);

    std::unique_ptr<SerialPort> m_port;
    int32_t m_registrationState = 0;
};

} // namespace Platform
