// The logger's listener: one remote log reader over TCP, served by the
// listener thread, which alone uses the sockets.
//
// Wire, runtime to reader (single-byte text):
//   header lines, each by its own send, each with a fresh tick count:
//     "%010d\tNOW\t%04d%02d%02d%02d%02d%02d%03d\r\n"   local time
//     "%010d\tVER\tLOG\t\t%d\r\n"                       stream version 1
//     "%010d\tVER\t%S\t%s\t%s\r\n"  per component     name, file, version
//     "%010d\tINF\t%S\t%s\r\n"      per information   name, value
//   then the log lines as written to the files, in pieces of at most 8192
//   bytes, each flushed buffer followed by its lost-lines note; buffers
//   dropped because the reader fell behind are one note before the next.
// Wire, reader to runtime: one-byte commands (V, R, E, C toggle a trace
// flag, either case; H sends the header again; "1" short, "2" long code
// trace); other bytes are ignored.
//
// CHAP log-in, before anything else:
//   challenge  0x06, L (16..64), 0x02, then L random bytes (four sends)
//   response   0x02, then HMAC-SHA1 of the L bytes keyed with the password
//              (key block: the password, zero bytes up to 64), 21 bytes in all
//   A peer that answers late (over 1000 ms of real time, whatever the
//   runtime's clock), with another first byte or with another digest is
//   closed without a word; a connected reader stays.
#include "foundation/CVekLogger.h"

#include "foundation/Checksums.h"
#include "foundation/SocketDeadlines.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kChallengeStart = 0x06;
constexpr uint8_t kChallengeData = 0x02;
constexpr uint8_t kResponseStart = 0x02;
constexpr uint32_t kMinChallengeLength = 16;
constexpr uint32_t kMaxChallengeLength = 64;
constexpr size_t kResponseLength = 21;
constexpr uint32_t kResponseTimeoutMs = 1000;
constexpr uint32_t kResponseStepMs = 25;
constexpr int kLogStreamVersion = 1;

int32_t TickCount()
{
    return static_cast<int32_t>(Platform::GetTickCount());
}

} // namespace

uint32_t CVekLogger::RunListener()
{
    if (!OpenListener())
        return 0;
    while (!m_stopFlag.load()) {
        // A waiting peer first: a new reader replaces the connected one once
        // it is let in. Without a reader the poll is the pass's wait.
        const Platform::Result<bool> pending = m_listenSocket->PollReadable(m_client ? 0 : kPassIntervalMs);
        if (!pending)
            break; // cancelled: the logger stops
        if (pending.Value()) {
            AcceptReader();
            continue;
        }
        if (!m_client || !SendQueued())
            continue;
        const Platform::Result<bool> command = m_client->PollReadable(kPassIntervalMs);
        if (command && command.Value())
            ReadCommand();
    }
    CloseSockets();
    return 0;
}

bool CVekLogger::OpenListener()
{
    const uint16_t port = m_listenerPort.load();
    if (port == 0)
        return false;
    Platform::Result<std::unique_ptr<Platform::Socket>> created
        = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created)
        return false;
    std::unique_ptr<Platform::Socket> socket = std::move(created.Value());
    // Reuse lets a restarted listener bind while the old connections linger.
    if (!socket->SetReuseAddress(true) || !socket->Bind("", port) || !socket->Listen(1))
        return false; // no listener; the logger thread still writes the files
    std::lock_guard guard(m_clientLock);
    if (m_stopFlag.load())
        return false; // Stop has cancelled the sockets it saw: never start a new one
    m_listenSocket = std::move(socket);
    m_listeningPort = m_listenSocket->GetLocalPort();
    return true;
}

void CVekLogger::ResetReaderQueue(bool connected)
{
    std::lock_guard guard(m_queueLock);
    m_readerQueue.clear();
    m_queuedBytes = 0;
    m_readerMissing = 0;
    m_readerConnected = connected;
    if (connected)
        QueueSessionHeaderLocked(); // the header before any line
}

void CVekLogger::CloseSockets()
{
    ResetReaderQueue(false);
    std::lock_guard guard(m_clientLock);
    m_client.reset();
    m_listenSocket.reset();
    m_listeningPort = 0;
    ClearModeBits(kModeListenerClient);
}

void CVekLogger::AcceptReader()
{
    Platform::Result<std::unique_ptr<Platform::Socket>> accepted = m_listenSocket->Accept();
    if (!accepted)
        return;
    std::unique_ptr<Platform::Socket> peer = std::move(accepted.Value());
    if (m_authentication.load() == Authentication::Chap && !Authenticate(*peer))
        return; // closed with peer; a connected reader stays
    // Lines logged before the reader was let in go to the files alone: no
    // write-out runs between theirs and the reader's start, and the header
    // comes before any line queued for the reader.
    static_cast<void>(WriteOut(kLockTimeoutMs, [&] {
        {
            std::lock_guard guard(m_clientLock);
            if (m_stopFlag.load())
                return;
            m_client = std::move(peer);
        }
        ResetReaderQueue(true);
        SetModeBits(kModeListenerClient);
    }));
}

void CVekLogger::DropReader()
{
    ResetReaderQueue(false);
    {
        std::lock_guard guard(m_clientLock);
        m_client.reset();
    }
    // Without the reader the logger may go inactive: what it holds now still
    // goes to the files (a stopping logger writes it out itself).
    if (!m_stopFlag.load())
        static_cast<void>(ResetBuffer());
    ClearModeBits(kModeListenerClient);
}

bool CVekLogger::Authenticate(Platform::Socket& socket)
{
    uint8_t random[1 + kMaxChallengeLength];
    if (!Platform::RandomBytes(random, sizeof random))
        return false;
    const uint32_t length = kMinChallengeLength + random[0] % (kMaxChallengeLength - kMinChallengeLength + 1);
    const uint8_t* challenge = random + 1;

    const uint8_t start = kChallengeStart;
    const uint8_t size = static_cast<uint8_t>(length);
    const uint8_t data = kChallengeData;
    if (!socket.SendAll(&start, 1) || !socket.SendAll(&size, 1) || !socket.SendAll(&data, 1)
        || !socket.SendAll(challenge, length))
        return false;

    // The answer's second runs on real time: on the manual clock a silent
    // peer would otherwise keep every reader out until the clock moves. The
    // steps only look at the stop flag (on the one clock; on the manual clock
    // a stop waits for the second instead).
    SocketDeadlines deadline;
    const SocketDeadlines::Watch watch = deadline.Start(socket, kResponseTimeoutMs);
    uint8_t response[kResponseLength];
    size_t received = 0;
    while (received < kResponseLength) {
        if (m_stopFlag.load())
            return false;
        const Platform::Result<size_t> got
            = socket.Receive(response + received, kResponseLength - received, kResponseStepMs);
        if (!got) {
            if (got.GetError() == Platform::ToError(Platform::SocketError::TimedOut))
                continue;
            return false; // cancelled: the second is over
        }
        if (got.Value() == 0)
            return false; // the peer closed
        received += got.Value();
    }
    if (response[0] != kResponseStart)
        return false;

    uint8_t keyBlock[64] = {};
    const std::string password = GetPassword();
    std::memcpy(keyBlock, password.data(), std::min<size_t>(password.size(), sizeof keyBlock));
    uint8_t digest[20];
    HmacSha1(keyBlock, challenge, static_cast<int32_t>(length), digest);
    uint8_t difference = 0; // no early exit: the answer's timing tells nothing
    for (size_t i = 0; i < sizeof digest; ++i)
        difference |= static_cast<uint8_t>(digest[i] ^ response[1 + i]);
    return difference == 0;
}

void CVekLogger::ReadCommand()
{
    uint8_t command = 0;
    const Platform::Result<size_t> got = m_client->Receive(&command, 1, 0);
    if (!got)
        return;
    if (got.Value() == 0) {
        DropReader(); // the reader closed
        return;
    }
    switch (command) {
    case 'V': case 'v': m_traceFlags[0] = !m_traceFlags[0]; break;
    case 'R': case 'r': m_traceFlags[1] = !m_traceFlags[1]; break;
    case 'E': case 'e': m_traceFlags[2] = !m_traceFlags[2]; break;
    case 'C': case 'c': m_traceFlags[3] = !m_traceFlags[3]; break;
    case 'H': case 'h': QueueSessionHeader(); break;
    case '1': m_codeFormat = CodeTraceFormat::Short; break;
    case '2': m_codeFormat = CodeTraceFormat::Long; break;
    default: break;
    }
}

void CVekLogger::QueueSessionHeader()
{
    std::lock_guard guard(m_queueLock);
    QueueSessionHeaderLocked();
}

void CVekLogger::QueueSessionHeaderLocked()
{
    if (!m_readerConnected)
        return;
    std::vector<TLogComponent> components;
    std::vector<TLogInfo> infos;
    {
        std::lock_guard guard(m_listsLock);
        components = m_components;
        infos = m_infos;
    }
    // Each line its own send; the header is queued whatever the queue holds.
    char line[128];
    const Platform::LocalTime now = Platform::GetLocalTime();
    int length = std::snprintf(line, sizeof line, "%010d\tNOW\t%04d%02d%02d%02d%02d%02d%03d\r\n",
        TickCount(), now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second,
        now.Milliseconds);
    PushLocked(std::string(line, static_cast<size_t>(length)));
    length = std::snprintf(line, sizeof line, "%010d\tVER\tLOG\t\t%d\r\n", TickCount(),
                           kLogStreamVersion);
    PushLocked(std::string(line, static_cast<size_t>(length)));
    for (const TLogComponent& record : components) {
        length = std::snprintf(line, sizeof line, "%010d\tVER\t", TickCount());
        PushLocked(std::string(line, static_cast<size_t>(length)) + Platform::WideToAnsi(record.Component)
                 + "\t" + record.File + "\t" + record.Version + "\r\n");
    }
    for (const TLogInfo& record : infos) {
        length = std::snprintf(line, sizeof line, "%010d\tINF\t", TickCount());
        PushLocked(std::string(line, static_cast<size_t>(length)) + Platform::WideToAnsi(record.Name)
                 + "\t" + record.Value + "\r\n");
    }
}

void CVekLogger::PushLocked(std::string text)
{
    m_queuedBytes += text.size();
    m_readerQueue.push_back(std::move(text));
}

void CVekLogger::QueueForReader()
{
    if (m_flushEnd == m_flushStart && m_flushMissing == 0)
        return;
    std::lock_guard guard(m_queueLock);
    if (!m_readerConnected)
        return;
    const size_t size = static_cast<size_t>(m_flushEnd - m_flushStart);
    if (m_queuedBytes + size > kMaxReaderQueueBytes) {
        // The reader does not keep up: this buffer is dropped for it, never
        // waited for, and its lines noted before the next buffer it gets.
        const uint32_t lines = static_cast<uint32_t>(std::count(m_flushStart, m_flushEnd, '\n'))
            + m_flushMissing;
        m_readerMissing += lines;
        m_readerLostTotal.fetch_add(lines);
        return;
    }
    if (m_readerMissing != 0) {
        PushLocked(LostLinesNote(m_readerMissing));
        m_readerMissing = 0;
    }
    if (size != 0)
        PushLocked(std::string(m_flushStart, size));
    if (m_flushMissing != 0)
        PushLocked(LostLinesNote(m_flushMissing));
}

bool CVekLogger::SendQueued()
{
    for (;;) {
        std::string text;
        {
            std::lock_guard guard(m_queueLock);
            if (m_readerQueue.empty())
                return true;
            text = std::move(m_readerQueue.front());
            m_readerQueue.pop_front();
            m_queuedBytes -= text.size();
        }
        // Blocks this thread alone while the reader is slow; Stop cancels it.
        for (size_t at = 0; at < text.size(); at += kSendPieceSize) {
            const size_t count = std::min<size_t>(kSendPieceSize, text.size() - at);
            if (!m_client->SendAll(text.data() + at, count)) {
                DropReader();
                return false;
            }
        }
    }
}
