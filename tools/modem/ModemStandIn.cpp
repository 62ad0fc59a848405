/*
 * Simulates a modem on the master side of a pseudo-terminal. Start opens the pair, writes registry
 * values naming the slave tty and the driver, then runs Serve on its own thread. Serve reads the
 * line: in command mode it gathers CR-ended lines for Answer, and in data mode it forwards bytes
 * to the host socket. A dial that connects to a host starts CarryFromHost on a second thread,
 * which copies the host's bytes back and drops the carrier when the socket ends. m_hostLock guards
 * the socket both threads share, and m_writeLock keeps writes onto the line one at a time.
 */
#include "tools/modem/ModemStandIn.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/terminal/ModemStandInSettings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <charconv>

using Platform::ModemDialAnswer;
using Platform::ModemStandInSettings;
using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryValue;

namespace {

// The limit applies both to text still waiting for its CR and to a finished line.
constexpr size_t kMaxCommandBytes = 256; // a longer line is dropped

// Only letters and digits of the port are kept, e.g. "COM1:" gives "VekModemCOM1", so a colon or
// backslash in the port never adds a key level.
std::wstring DriverName(std::wstring_view port)
{
    std::wstring name = L"VekModem";
    for (const wchar_t c : port) {
        if (std::iswalnum(c))
            name += c;
    }
    return name;
}

// ActiveKey and DriverKey share one driver name, so the Active key's "Key" value points at the
// BuiltIn key; Register and Unregister must build both the same way.
std::wstring ActiveKey(std::wstring_view port)
{
    return L"Drivers\\Active\\" + DriverName(port);
}

std::wstring DriverKey(std::wstring_view port)
{
    return L"Drivers\\BuiltIn\\" + DriverName(port);
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // Going through unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// "a.b.c.d:port" -> a connected TCP socket, or -1.
int ConnectToHost(const std::string& host)
{
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    unsigned port = 0;
    const std::string portText = host.substr(colon + 1);
    // All of the port text must parse: "2000x" or an empty port fails, and 0 or anything above
    // 65535 is refused before the narrowing to 16 bits.
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
        return -1;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Only a dotted IPv4 literal is accepted; no name is looked up.
    if (::inet_pton(AF_INET, host.substr(0, colon).c_str(), &address.sin_addr) != 1)
        return -1;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace

Platform::Result<std::unique_ptr<ModemStandIn>> ModemStandIn::Start(
    std::wstring_view port, std::wstring_view friendlyName)
{
    auto pair = Platform::SerialPort::OpenPseudoTerminal();
    if (!pair.Ok())
        return pair.GetError();
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<ModemStandIn> modem(new ModemStandIn(port, std::move(pair->Master), pair->SlavePath));
    modem->Register(friendlyName);
    // The thread holds a raw pointer; the destructor joins it before the object goes.
    modem->m_server = std::thread([raw = modem.get()] { raw->Serve(); });
    return modem;
}

ModemStandIn::ModemStandIn(std::wstring_view port, std::unique_ptr<Platform::SerialPort> line, std::string ttyPath)
    : m_port(port)
    , m_line(std::move(line))
    , m_ttyPath(std::move(ttyPath))
{
    // DSR and CTS are up from the start; the carrier joins them only on CONNECT.
    m_line->SetNearEndModemStatus(Platform::kModemDsr | Platform::kModemCts);
}

ModemStandIn::~ModemStandIn()
{
    // m_stopping and Cancel end Serve's blocking wait; joining it before HangUp keeps Serve from
    // starting a new dial meanwhile, and m_stopping stops CarryFromHost from writing NO CARRIER.
    m_stopping = true;
    m_line->Cancel();
    if (m_server.joinable())
        m_server.join();
    HangUp();
    Unregister();
}

void ModemStandIn::Register(std::wstring_view friendlyName)
{
    Registry registry;
    (void)registry.SetValue(RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, m_port,
        RegistryValue { Platform::RegistryType::Text, Platform::Utf8ToWide(m_ttyPath) });
    (void)registry.SetValue(RegistryRoot::LocalMachine, ActiveKey(m_port), L"Name",
        RegistryValue { Platform::RegistryType::Text, m_port });
    (void)registry.SetValue(RegistryRoot::LocalMachine, ActiveKey(m_port), L"Key",
        RegistryValue { Platform::RegistryType::Text, DriverKey(m_port) });
    (void)registry.SetValue(RegistryRoot::LocalMachine, DriverKey(m_port) + L"\\Unimodem", L"FriendlyName",
        RegistryValue { Platform::RegistryType::Text, std::wstring(friendlyName) });
    // A terminal with a modem has its dialling locations; one that has none
    // yet gets the usual first one, current.
    if (!registry.GetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"HighLocID").Ok()) {
        RegistryValue work;
        work.Type = Platform::RegistryType::MultiText;
        work.Texts = { L"Work", L"G", L"G", L"G" };
        (void)registry.SetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial\\Locations", L"0", work);
        RegistryValue number;
        number.Type = Platform::RegistryType::Number;
        number.Number = 0;
        (void)registry.SetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"CurrentLoc", number);
        number.Number = 1;
        (void)registry.SetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"HighLocID", number);
    }
}

void ModemStandIn::Unregister()
{
    Registry registry;
    (void)registry.DeleteValue(RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, m_port);
    (void)registry.DeleteKey(RegistryRoot::LocalMachine, ActiveKey(m_port));
    (void)registry.DeleteKey(RegistryRoot::LocalMachine, DriverKey(m_port));
}

void ModemStandIn::WriteLine(std::string_view bytes)
{
    std::lock_guard lock(m_writeLock);
    (void)m_line->Write(bytes.data(), bytes.size());
}

void ModemStandIn::SetCarrier(bool on)
{
    // Dropping the carrier also leaves data mode, so the next bytes are commands again.
    m_onLine = on;
    m_dataMode = on;
    m_line->SetNearEndModemStatus(Platform::kModemDsr | Platform::kModemCts | (on ? Platform::kModemCarrier : 0));
}

void ModemStandIn::Serve()
{
    std::string pending;
    char buffer[512];
    while (!m_stopping) {
        auto readable = m_line->WaitReadable(-1);
        if (!readable.Ok())
            return; // cancelled
        auto got = m_line->ReadQueued(buffer, sizeof buffer);
        if (!got.Ok())
            return;
        const std::string_view bytes(buffer, *got);
        // The escape counts only when one read returns exactly these three bytes; "+++" split
        // across reads or mixed with other bytes is data.
        if (m_dataMode && bytes == "+++") {
            // Escape to command mode; the call stays up until "ATH".
            m_dataMode = false;
            ModemStandInSettings::AppendHeard(m_port, "+++");
            Reply("OK", 0);
            continue;
        }
        if (bytes == "+++")
            continue; // an escape while in command mode does nothing
        if (m_dataMode) {
            // Data: to the host, or nowhere when the call has none.
            std::lock_guard lock(m_hostLock);
            if (m_hostSocket >= 0)
                (void)::send(m_hostSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            continue;
        }
        // pending lives across reads, so a command that arrives in pieces is joined before its CR.
        pending.append(bytes);
        TakeCommandText(pending);
    }
}

void ModemStandIn::TakeCommandText(std::string& pending)
{
    for (;;) {
        const size_t end = pending.find('\r');
        if (end == std::string::npos) {
            // Text without a CR that grows past the limit is thrown away.
            if (pending.size() > kMaxCommandBytes)
                pending.clear();
            return;
        }
        std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        // Line feeds between commands are no part of them.
        while (!command.empty() && command.front() == '\n')
            command.erase(0, 1);
        // An over-long line that did end in CR is dropped with no reply.
        if (!command.empty() && command.size() <= kMaxCommandBytes)
            Answer(command);
    }
}

void ModemStandIn::Reply(std::string_view verbal, int numeric)
{
    // After "ATV0" a result is e.g. "0\r"; otherwise "\r\nOK\r\n".
    if (m_numeric)
        WriteLine(std::to_string(numeric) + "\r");
    else
        WriteLine("\r\n" + std::string(verbal) + "\r\n");
}

void ModemStandIn::SendInformation(std::string_view line)
{
    WriteLine("\r\n" + std::string(line) + "\r\n");
}

void ModemStandIn::Answer(const std::string& command)
{
    // Every line is recorded, even when powered off; settings are reloaded for each command, so
    // changes take effect at once, and a failed load falls back to the defaults.
    ModemStandInSettings::AppendHeard(m_port, command);
    auto loaded = ModemStandInSettings::Load(m_port);
    const ModemStandInSettings settings = loaded.Ok() ? *loaded : ModemStandInSettings();
    if (!settings.PoweredOn)
        return;
    // The echo keeps the sent case and comes before the AT test, so lines that are not commands
    // are echoed too.
    if (m_echo)
        WriteLine(command + "\r");
    const std::string upper = Upper(command);
    if (!upper.starts_with("AT"))
        return; // not a command: ignored
    const std::string body = upper.substr(2);
    if (body.starts_with("D")) {
        // "ATDT555", "ATDP555", "ATD555": the number as dialled.
        std::string number = command.substr(3);
        if (!number.empty() && (number.front() == 'T' || number.front() == 't' || number.front() == 'P'
                || number.front() == 'p'))
            number.erase(0, 1);
        Dial(settings.AnswerFor(number), settings);
        return;
    }
    if (body.starts_with("H")) {
        HangUp();
        Reply("OK", 0);
        return;
    }
    if (body == "+CPIN?") {
        // A needed PUK outranks the PIN; once a right PIN is taken, "READY" is reported.
        if (settings.PukNeeded)
            SendInformation("+CPIN: SIM PUK");
        else if (!settings.Pin.empty() && !m_simUnlocked)
            SendInformation("+CPIN: SIM PIN");
        else
            SendInformation("+CPIN: READY");
        Reply("OK", 0);
        return;
    }
    if (body.starts_with("+CPIN=")) {
        // The PIN as sent, inside its quotes.
        std::string pin = command.substr(8);
        if (pin.size() >= 2 && pin.front() == '"' && pin.back() == '"')
            pin = pin.substr(1, pin.size() - 2);
        const bool right = !settings.PukNeeded && !settings.Pin.empty() && pin == settings.Pin;
        // Once unlocked, a later wrong PIN does not lock again.
        m_simUnlocked = m_simUnlocked || right;
        Reply(right ? "OK" : "ERROR", right ? 0 : 4);
        return;
    }
    if (body == "+CREG?") {
        SendInformation("+CREG: 0," + std::to_string(settings.Registration));
        Reply("OK", 0);
        return;
    }
    if (body == "+COPS?") {
        SendInformation("+COPS: 0,0,\"" + settings.Operator + "\"");
        Reply("OK", 0);
        return;
    }
    if (body.starts_with("Z")) {
        // Z restores the echo and the settings' result form before any flags in the same chain.
        m_echo = true;
        m_numeric = settings.Numeric;
    }
    // Echo and result form anywhere in a chain such as "E0M0V1&C1".
    for (size_t at = 0; at + 1 < body.size(); ++at) {
        if (body[at] == 'E' && (body[at + 1] == '0' || body[at + 1] == '1'))
            m_echo = body[at + 1] == '1';
        if (body[at] == 'V' && (body[at + 1] == '0' || body[at + 1] == '1'))
            m_numeric = body[at + 1] == '0';
    }
    // For "AT" alone or "ATZ", numeric codes come on when the settings ask for them but are never
    // turned off here.
    if (body == "Z" || body.empty())
        m_numeric = m_numeric || settings.Numeric;
    Reply("OK", 0);
}

void ModemStandIn::Dial(const Platform::ModemDialReply& reply, const ModemStandInSettings& settings)
{
    // The numeric codes follow the usual Hayes set: 1 CONNECT, 3 NO CARRIER, 4 ERROR, 6 NO DIAL
    // TONE, 7 BUSY, 8 NO ANSWER.
    switch (reply.Answer) {
    case ModemDialAnswer::Connect: {
        // With no host the carrier still comes up, and data-mode bytes go nowhere.
        if (!settings.Host.empty()) {
            const int socket = ConnectToHost(settings.Host);
            if (socket < 0) {
                Reply("NO CARRIER", 3);
                return;
            }
            // Assigning to a joinable std::thread terminates the program, so an earlier carrier
            // thread is joined first.
            if (m_carrier.joinable())
                m_carrier.join();
            {
                std::lock_guard lock(m_hostLock);
                // The socket is stored before the thread starts, so CarryFromHost's later
                // comparison can match it.
                m_hostSocket = socket;
            }
            m_carrier = std::thread([this, socket] { CarryFromHost(socket); });
        }
        SetCarrier(true);
        Reply("CONNECT " + std::to_string(settings.ConnectSpeed), 1);
        return;
    }
    case ModemDialAnswer::Busy:
        Reply("BUSY", 7);
        return;
    case ModemDialAnswer::NoCarrier:
        Reply("NO CARRIER", 3);
        return;
    case ModemDialAnswer::NoAnswer:
        Reply("NO ANSWER", 8);
        return;
    case ModemDialAnswer::NoDialTone:
        Reply("NO DIAL TONE", 6);
        return;
    // The text is sent as the settings give it, in either result form.
    case ModemDialAnswer::Text:
        WriteLine("\r\n" + reply.Text + "\r\n");
        return;
    case ModemDialAnswer::Error:
        Reply("ERROR", 4);
        return;
    case ModemDialAnswer::Silent:
        return;
    }
}

void ModemStandIn::CarryFromHost(int socket)
{
    char buffer[1024];
    for (;;) {
        // recv returns 0 when the host closes or after HangUp's shutdown, and a negative value on
        // error.
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        WriteLine(std::string_view(buffer, static_cast<size_t>(got)));
    }
    // The host went (or the call was hung up): the carrier drops.
    bool dropped = false;
    {
        std::lock_guard lock(m_hostLock);
        // If HangUp or a new dial already replaced the socket, the carrier is not this thread's to
        // drop, and no NO CARRIER is sent.
        if (m_hostSocket == socket) {
            m_hostSocket = -1;
            dropped = true;
        }
    }
    ::close(socket);
    if (dropped && !m_stopping) {
        SetCarrier(false);
        WriteLine("\r\nNO CARRIER\r\n");
    }
}

void ModemStandIn::HangUp()
{
    int socket = -1;
    {
        std::lock_guard lock(m_hostLock);
        socket = m_hostSocket;
        m_hostSocket = -1;
    }
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    // A thread cannot join itself, so the join is skipped when HangUp runs on the carrier thread.
    if (m_carrier.joinable() && m_carrier.get_id() != std::this_thread::get_id())
        m_carrier.join();
    SetCarrier(false);
}
