// The modem stand-in: a Hayes-style modem (or the terminal's GSM module) at
// the far end of a pseudo-terminal that stands for one of the terminal's
// ports, answering AT commands as its settings say
// (platform/terminal/ModemStandInSettings.h, changed with `veksim modem`).
//
// Command mode: a line ended by CR is a command. "AT" alone, "ATZ", "ATE",
// "ATV", "ATH", "AT+CPIN?", "AT+CPIN=", "AT+CREG?", "AT+COPS?", "AT+COPS=",
// "AT+CGDCONT=" and other AT commands get their replies and "OK" (or the
// numeric codes after "ATV0"); "ATD..." is answered as the settings' dial
// answer says. After "CONNECT <speed>" the carrier is up and the line is in
// data mode: its bytes go to the settings' host (a TCP peer of the test's
// own) and the host's bytes come back; "+++" returns to command mode, the
// host closing drops the carrier with "NO CARRIER".
//
// Start registers the port: the port table names the tty, "Drivers\Active"
// lists the port's modem driver and the driver's "Unimodem" key its friendly
// name (what the terminal's telephony lists as the modem's line). The
// destructor removes the registration.
//
// Threads: one serving the line, one carrying the host's bytes while a host
// is connected. Every method may be called from any thread.
#pragma once

#include "platform/Result.h"
#include "platform/terminal/ModemStandInSettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Platform {
class SerialPort;
}

class ModemStandIn {
public:
    [[nodiscard]] static Platform::Result<std::unique_ptr<ModemStandIn>> Start(
        std::wstring_view port, std::wstring_view friendlyName);
    ~ModemStandIn();
    ModemStandIn(const ModemStandIn&) = delete;
    ModemStandIn& operator=(const ModemStandIn&) = delete;

    [[nodiscard]] const std::string& GetTtyPath() const { return m_ttyPath; }
    [[nodiscard]] bool IsOnLine() const { return m_onLine.load(); }

private:
    ModemStandIn(std::wstring_view port, std::unique_ptr<Platform::SerialPort> line, std::string ttyPath);
    void Register(std::wstring_view friendlyName);
    void Unregister();
    void Serve();
    void TakeCommandText(std::string& pending);
    void Answer(const std::string& command);
    void Reply(std::string_view verbal, int numeric);
    void SendInformation(std::string_view line);
    void Dial(const Platform::ModemDialReply& reply, const Platform::ModemStandInSettings& settings);
    void HangUp();
    void CarryFromHost(int socket);
    void WriteLine(std::string_view bytes);
    void SetCarrier(bool on);

    std::wstring m_port;
    std::unique_ptr<Platform::SerialPort> m_line;
    std::string m_ttyPath;
    std::thread m_server;
    std::thread m_carrier; // carries the host's bytes while on line
    std::mutex m_writeLock; // one writer on the line at a time
    std::mutex m_hostLock;
    int m_hostSocket = -1; // guarded by m_hostLock
    std::atomic<bool> m_onLine { false }; // carrier up
    std::atomic<bool> m_dataMode { false }; // the line carries data, not commands
    std::atomic<bool> m_stopping { false };
    // Owned by the serving thread.
    bool m_echo = true;
    bool m_numeric = false;
    bool m_simUnlocked = false;
};
