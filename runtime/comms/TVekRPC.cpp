// The RPC text server. Divisions:
//   command words and fields   what both threads read of a line
//   construction and stop
//   receiver                   connect (client), accept (server), read, split lines
//   parser                     ids, the commands answered at once, the queue
//   executor                   the queued commands and their replies
#include "comms/TVekRPC.h"

#include "comms/TDeviceNet.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace {

// --- Command words and fields --------------------------------------------------------

enum class Command { Status, Cancel, Call, Run, GetVar, SetVar, SetTime, Exit, Unknown };

// The command a line's body (the text after "NNN|") begins with, in the order
// the words are tested: a word that begins another ("RUN" and "RUNNING")
// counts as that word.
Command Classify(std::string_view body)
{
    static constexpr std::pair<std::string_view, Command> kWords[] = {
        {"STATUS", Command::Status},
        {"CANCEL", Command::Cancel},
        {"CALL", Command::Call},
        {"RUN", Command::Run},
        {"GETVAR", Command::GetVar},
        {"SETVAR", Command::SetVar},
        {"SETTIME", Command::SetTime},
        {"EXIT", Command::Exit},
    };
    for (const auto& [word, command] : kWords) {
        if (body.substr(0, word.size()) == word)
            return command;
    }
    return Command::Unknown;
}

// The fields of a body split at "|" (field 0 is the command), as sent.
std::vector<std::string_view> SplitFields(std::string_view body)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t bar = body.find('|');
        fields.push_back(body.substr(0, bar));
        if (bar == std::string_view::npos)
            return fields;
        body.remove_prefix(bar + 1);
    }
}

// Everything after the command field and its "|" (empty when none).
std::string_view AfterCommand(std::string_view body)
{
    const size_t bar = body.find('|');
    return bar == std::string_view::npos ? std::string_view() : body.substr(bar + 1);
}

// A capital letter or a digit, then a digit: the numbered variables.
bool IsValidVariableName(std::string_view name)
{
    return name.size() == 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))
        && name[1] >= '0' && name[1] <= '9';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A field with its "\XX" escapes turned into bytes, as a statement's
// argument reads; a backslash without two hexadecimal digits stays.
std::string Unescape(std::string_view field)
{
    std::string bytes;
    bytes.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 2 < field.size()) {
            const int high = HexDigit(field[i + 1]);
            const int low = HexDigit(field[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(field[i]);
    }
    return bytes;
}

bool IsMessageId(std::string_view line)
{
    return line.size() >= 3 && line[0] >= '0' && line[0] <= '9' && line[1] >= '0' && line[1] <= '9'
        && line[2] >= '0' && line[2] <= '9';
}

int MessageId(std::string_view line)
{
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The body of a line with a valid id: after "NNN|"; none without the "|".
std::string_view Body(std::string_view line)
{
    return line.size() > 3 && line[3] == '|' ? line.substr(4) : std::string_view();
}

[[noreturn]] void ThrowNetwork(Platform::Error error, int32_t line)
{
    const auto number = static_cast<uint32_t>(error);
    throw TXCeptNetwork(TDeviceNet::KindOfSocketError(number), number, L"TVekRPC.cpp", line);
}

} // namespace

// --- Construction and stop -----------------------------------------------------------

TVekRPC::TVekRPC(IVekRemoteScript& script, Mode mode, std::string host, uint16_t port,
    Platform::Event& receiverDone, Platform::Event& executorDone)
    : m_script(script)
    , m_mode(mode)
    , m_host(std::move(host))
    , m_port(port)
    , m_receiverDone(receiverDone)
    , m_executorDone(executorDone)
    , m_buffer(std::make_unique<char[]>(kReceiveBufferBytes))
{
    auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!made)
        ThrowNetwork(made.GetError(), __LINE__);
    m_main = std::move(made.Value());
    if (m_mode == Mode::Server) {
        // A server started again soon after the last one ended must not find
        // its port held by the old connections' closing state.
        (void)m_main->SetReuseAddress(true);
        if (const Platform::Status bound = m_main->Bind("", m_port); !bound)
            ThrowNetwork(bound.GetError(), __LINE__);
        if (const Platform::Status listening = m_main->Listen(kListenBacklog); !listening)
            ThrowNetwork(listening.GetError(), __LINE__);
    }
    auto executor = Platform::Thread::Create(
        [this] {
            ExecutorLoop();
            return 0u;
        },
        Platform::Thread::StartMode::Running);
    if (!executor)
        ThrowNetwork(executor.GetError(), __LINE__);
    m_executor = std::move(executor.Value());
}

TVekRPC::~TVekRPC()
{
    Stop();
    if (Platform::Thread* receiver = GetThreadHandle())
        (void)receiver->Join(Platform::kInfinite);
    if (m_executor)
        (void)m_executor->Join(Platform::kInfinite);
}

void TVekRPC::Stop()
{
    std::shared_ptr<Platform::Socket> main;
    std::shared_ptr<Platform::Socket> connection;
    {
        // Under the socket lock: a client socket made after this sees the flag.
        std::lock_guard lock(m_socketLock);
        m_stopping = true;
        main = m_main;
        connection = m_connection;
    }
    m_stopEvent.Set();
    if (main)
        main->Cancel();
    if (connection)
        connection->Cancel();
    {
        std::lock_guard lock(m_queueLock); // the executor sees the flag or the notification
    }
    m_queued.notify_all();
    m_script.Abort();
}

uint16_t TVekRPC::GetLocalPort() const
{
    std::lock_guard lock(m_socketLock);
    return m_main ? m_main->GetLocalPort() : 0;
}

// --- Receiver ------------------------------------------------------------------------

uint32_t TVekRPC::Run()
{
    while (!m_stopping) {
        if (m_mode == Mode::Client && !IsConnected()) {
            if (!ConnectClient())
                break;
            continue;
        }
        std::shared_ptr<Platform::Socket> main;
        std::shared_ptr<Platform::Socket> connection;
        {
            std::lock_guard lock(m_socketLock);
            main = m_main;
            connection = m_connection;
        }
        Platform::Socket* waited[2] = {};
        size_t count = 0;
        if (m_mode == Mode::Server)
            waited[count++] = main.get();
        if (connection)
            waited[count++] = connection.get();
        if (count == 0)
            break;
        const auto ready = Platform::Socket::WaitForAnyReadable(waited, count);
        if (!ready || m_stopping)
            break;
        if (m_mode == Mode::Server && ready.Value() == 0) {
            Accept(*main);
            continue;
        }
        if (!ReadConnection(connection))
            break; // EXIT: the lines behind it are dropped
    }
    {
        std::lock_guard lock(m_socketLock);
        m_connected = false;
    }
    m_receiverDone.Set();
    return 0;
}

bool TVekRPC::IsConnected()
{
    std::lock_guard lock(m_socketLock);
    return m_connected;
}

bool TVekRPC::ConnectClient()
{
    while (!m_stopping) {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        std::shared_ptr<Platform::Socket> attempt;
        if (made) {
            attempt = std::move(made.Value());
            std::lock_guard lock(m_socketLock);
            if (m_stopping)
                return false;
            // A socket whose connect failed cannot connect again: each
            // attempt has a new one, which Stop can reach.
            m_main = attempt;
        }
        const std::optional<uint32_t> address = TDeviceNet::Resolve(m_host);
        if (attempt && address) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(m_port);
            to.sin_addr.s_addr = *address;
            if (attempt->ConnectAddress(reinterpret_cast<const sockaddr*>(&to), sizeof to).Ok()) {
                std::lock_guard lock(m_socketLock);
                m_connection = attempt;
                m_connected = true;
                ClearReceived();
                return true;
            }
        }
        if (m_stopEvent.Wait(kReconnectPauseMs) == Platform::WaitResult::Signaled)
            return false;
    }
    return false;
}

void TVekRPC::Accept(Platform::Socket& listener)
{
    auto accepted = listener.Accept();
    if (!accepted)
        return;
    std::shared_ptr<Platform::Socket> replaced;
    {
        std::lock_guard lock(m_socketLock);
        replaced = std::move(m_connection);
        m_connection = std::move(accepted.Value());
    }
    // A new peer replaces the old one, and nothing of the old one's lines.
    if (replaced)
        replaced->ShutdownBoth();
    ClearReceived();
}

void TVekRPC::DropConnection(const std::shared_ptr<Platform::Socket>& connection)
{
    {
        std::lock_guard lock(m_socketLock);
        if (m_connection != connection)
            return;
        m_connection.reset();
        m_connected = false;
    }
    connection->ShutdownBoth();
}

std::shared_ptr<Platform::Socket> TVekRPC::GetConnection()
{
    std::lock_guard lock(m_socketLock);
    return m_connection;
}

void TVekRPC::ClearReceived()
{
    m_buffered = 0;
    m_afterCarriageReturn = false;
    m_passingOver = false;
}

bool TVekRPC::ReadConnection(const std::shared_ptr<Platform::Socket>& connection)
{
    char* buffer = m_buffer.get();
    const auto received = connection->Receive(buffer + m_buffered, kReceiveBufferBytes - m_buffered);
    if (!received || received.Value() == 0) {
        DropConnection(connection);
        ClearReceived();
        return true;
    }
    m_buffered += received.Value();
    size_t start = 0;
    if (m_afterCarriageReturn && buffer[0] == '\n')
        start = 1; // the LF of a CR LF split between two receives
    m_afterCarriageReturn = false;
    for (size_t i = start; i < m_buffered; ++i) {
        const char c = buffer[i];
        if (c != '\r' && c != '\n')
            continue;
        const std::string_view line(buffer + start, i - start);
        if (c == '\r') {
            if (i + 1 == m_buffered)
                m_afterCarriageReturn = true;
            else if (buffer[i + 1] == '\n')
                ++i;
        }
        start = i + 1;
        if (m_passingOver) {
            // The end of a line that did not fit: refused whole, as a line
            // past the longest one is; its tail is no line of its own.
            m_passingOver = false;
            if (m_passedOverId < 0)
                Answer(-1, "INVALID MESSAGE ID");
            else
                Answer(m_passedOverId, "INVALID COMMAND");
            continue;
        }
        if (!ParseLine(line)) {
            m_buffered = 0;
            return false;
        }
    }
    if (start == 0 && m_buffered == kReceiveBufferBytes) {
        // A full buffer without a line end holds the start of a line no
        // command can be: it is dropped, and so is the rest of the line up
        // to its end. The line's id, read now, gets the refusal then.
        if (!m_passingOver) {
            const std::string_view head(buffer, 3);
            m_passingOver = true;
            m_passedOverId = IsMessageId(head) ? MessageId(head) : -1;
        }
        m_buffered = 0;
        return true;
    }
    std::memmove(buffer, buffer + start, m_buffered - start);
    m_buffered -= start;
    return true;
}

void TVekRPC::Answer(int id, std::string_view text)
{
    std::shared_ptr<Platform::Socket> connection = GetConnection();
    if (!connection)
        return;
    char head[16];
    if (id < 0)
        std::memcpy(head, "???|", 5);
    else
        std::snprintf(head, sizeof head, "%03d|", id);
    std::string line(head);
    line.append(text);
    line.append("\r\n");
    bool sent;
    {
        std::lock_guard lock(m_sendLock);
        sent = connection->SendAll(line.data(), line.size()).Ok();
    }
    if (!sent)
        DropConnection(connection); // the peer must connect again
}

// --- Parser --------------------------------------------------------------------------

bool TVekRPC::ParseLine(std::string_view line)
{
    // A NUL is no part of a text line (values carry it as "\\00"): the line
    // ends there, as a program's text would.
    line = line.substr(0, line.find('\0'));
    if (!IsMessageId(line)) {
        Answer(-1, "INVALID MESSAGE ID");
        return true;
    }
    const int id = MessageId(line);
    const std::string_view body = Body(line);
    const Command command = line.size() > kMaxLineBytes ? Command::Unknown : Classify(body);
    std::lock_guard lock(m_queueLock);
    switch (command) {
    case Command::Status:
    {
        const std::vector<std::string_view> fields = SplitFields(body);
        AnswerStatus(id, fields.size() > 1 ? fields[1] : std::string_view());
        return true;
    }
    case Command::Cancel:
        Cancel(id);
        return true;
    case Command::Unknown:
        Answer(id, "INVALID COMMAND");
        return true;
    default:
        break;
    }
    // At most 256 lines wait, as many as the executor's count holds; EXIT
    // always finds room, so that the server ends. A line that finds no room
    // is answered, so that its peer does not wait for it.
    if (m_queue.size() >= kMaxQueuedLines && command != Command::Exit) {
        Answer(id, "QUEUE FULL");
        return true;
    }
    m_queue.emplace_back(line);
    m_queued.notify_one();
    return command != Command::Exit;
}

void TVekRPC::AnswerStatus(int id, std::string_view digit)
{
    if (digit.empty() || digit == "0") {
        Answer(id, m_script.GetVersionText());
        return;
    }
    if (digit != "1") {
        Answer(id, "INVALID STATUS REQUEST");
        return;
    }
    char text[300];
    const auto kind = static_cast<IVekRemoteScript::JobKind>(m_runningKind.load());
    if (kind == IVekRemoteScript::JobKind::Call || kind == IVekRemoteScript::JobKind::Run) {
        std::string program;
        uint32_t line = 0;
        m_script.GetPosition(program, line);
        if (kind == IVekRemoteScript::JobKind::Call)
            std::snprintf(text, sizeof text, "RUNNING PROCEDURE (file:%.200s.vek line:%d)", program.c_str(),
                static_cast<int>(line));
        else
            std::snprintf(text, sizeof text, "RUNNING VEKCODE (line:%d)", static_cast<int>(line));
        Answer(id, text);
        return;
    }
    Answer(id, "READY");
}

void TVekRPC::Cancel(int id)
{
    m_queue.clear();
    // Answered before the job ends, so that the reply comes before the job's.
    Answer(id, "CANCELED");
    // Only a job of the server's own is ended: a "BPX" with none running
    // would end a procedure of the script that started the server.
    if (m_runningKind.load() != 0)
        m_script.CancelJob();
}

// --- Executor ------------------------------------------------------------------------

void TVekRPC::ExecutorLoop()
{
    for (;;) {
        std::string line;
        {
            std::unique_lock lock(m_queueLock);
            m_queued.wait(lock, [this] { return m_stopping.load() || !m_queue.empty(); });
            if (m_stopping)
                break;
            line = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!ExecuteLine(line))
            break;
    }
    m_executorDone.Set();
}

bool TVekRPC::ExecuteLine(const std::string& line)
{
    const int id = MessageId(line);
    const std::string_view body = Body(line);
    const std::vector<std::string_view> fields = SplitFields(body);
    IVekRemoteScript::Job job;
    std::string_view variableName;
    switch (Classify(body)) {
    case Command::Exit: {
        const std::string_view code = AfterCommand(body);
        m_script.SetReturnCode(code.empty() ? std::string_view("0") : code);
        return false;
    }
    case Command::GetVar: {
        std::string value;
        if (fields.size() < 2 || !IsValidVariableName(fields[1]) || !m_script.GetVariable(fields[1], value))
            Answer(id, "INVALID VARIABLE");
        else
            Answer(id, TVekVariable::Escape(value));
        return true;
    }
    case Command::Call:
        if (fields.size() < 2 || fields[1].empty()) {
            Answer(id, "INVALID CALL REQUEST");
            return true;
        }
        job.Kind = IVekRemoteScript::JobKind::Call;
        job.Program = std::string(fields[1]);
        for (size_t i = 3; i < fields.size(); ++i)
            job.Arguments.push_back(Unescape(fields[i]));
        break;
    case Command::Run: {
        job.Kind = IVekRemoteScript::JobKind::Run;
        // Each piece ended by ESC is a line, the rest the last one.
        for (char c : AfterCommand(body)) {
            if (c == '\x1B')
                job.Program.append("\r\n");
            else
                job.Program.push_back(c);
        }
        job.Program.append("\r\nBPX\r\n");
        break;
    }
    case Command::SetVar:
        if (fields.size() < 3 || !IsValidVariableName(fields[1])) {
            Answer(id, "INVALID VARIABLE");
            return true;
        }
        job.Kind = IVekRemoteScript::JobKind::SetVariable;
        job.Program = "VMV|" + std::string(fields[1]) + "|" + std::string(fields[2]) + "\r\nBPX\r\n";
        variableName = fields[1];
        break;
    case Command::SetTime:
        if (fields.size() < 2 || fields[1].size() != 14) {
            Answer(id, "INVALID TIME PARAMETER");
            return true;
        }
        job.Kind = IVekRemoteScript::JobKind::SetTime;
        job.Program = "PGD|W|" + std::string(fields[1]) + "\r\nBPX\r\n";
        break;
    default:
        return true; // only queued commands come here
    }
    ExecuteJob(id, job, variableName);
    return true;
}

void TVekRPC::ExecuteJob(int id, const IVekRemoteScript::Job& job, std::string_view variableName)
{
    std::vector<std::string> returnValues;
    m_runningKind = static_cast<int32_t>(job.Kind);
    IVekRemoteScript::JobOutcome outcome;
    try {
        outcome = m_script.RunJob(job, returnValues);
    } catch (const TException&) {
        // The job could not be set up (memory for its program or context).
        m_runningKind = 0;
        Answer(id, "INVALID COMMAND");
        return;
    }
    m_runningKind = 0;
    if (outcome == IVekRemoteScript::JobOutcome::Aborted)
        return; // the server ends: nobody waits for the reply
    if (outcome == IVekRemoteScript::JobOutcome::MissingProgram) {
        Answer(id, "MISSING PROCEDURE");
        return;
    }
    std::string value;
    auto escaped = [&](std::string_view name) {
        value.clear();
        (void)m_script.GetVariable(name, value);
        return TVekVariable::Escape(value);
    };
    switch (job.Kind) {
    case IVekRemoteScript::JobKind::Call: {
        std::string reply = escaped("90") + "|" + escaped("91");
        for (const std::string& returned : returnValues)
            reply += "|" + TVekVariable::Escape(returned);
        Answer(id, reply);
        break;
    }
    case IVekRemoteScript::JobKind::Run:
        Answer(id, escaped("99"));
        break;
    case IVekRemoteScript::JobKind::SetVariable:
        Answer(id, escaped(variableName));
        break;
    case IVekRemoteScript::JobKind::SetTime:
        Answer(id, m_script.GetClockText());
        break;
    default:
        break;
    }
}
