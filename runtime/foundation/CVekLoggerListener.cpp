// The logger's listener: one remote log reader over TCP, served from the
// logger thread's 25 ms passes.
//
// Wire, runtime to reader (single-byte text):
//   header lines, each by its own send, each with a fresh tick count:
//     "%010d\tNOW\t%04d%02d%02d%02d%02d%02d%03d\r\n"   local time
//     "%010d\tVER\tLOG\t\t%d\r\n"                       stream version 1
//     "%010d\tVER\t%S\t%s\t%s\r\n"  per component     name, file, version
//     "%010d\tINF\t%S\t%s\r\n"      per information   name, value
//   then the log lines as written to the files, in pieces of at most 8192
//   bytes, each flushed buffer followed by its lost-lines note.
// Wire, reader to runtime: one-byte commands (V, R, E, C toggle a trace
// flag, either case; H sends the header again; "1" short, "2" long code
// trace); other bytes are ignored.
//
// CHAP log-in, before anything else:
//   challenge  0x06, L (16..64), 0x02, then L random bytes (four sends)
//   response   0x02, then HMAC-SHA1 of the L bytes keyed with the password
//              (key block: the password, zero bytes up to 64), 21 bytes in all
//   A peer that answers late (over 1000 ms), with another first byte or with
//   another digest is closed without a word; a connected reader stays.
#include "foundation/CVekLogger.h"

#include "foundation/Checksums.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <sys/random.h>

#include <cerrno>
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

// Fills bytes from the kernel's cryptographic source; false when it cannot,
// and then no challenge is sent at all.
bool FillRandom(void* bytes, size_t count)
{
    auto* out = static_cast<uint8_t*>(bytes);
    while (count != 0) {
        const ssize_t got = ::getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

int32_t TickCount()
{
    return static_cast<int32_t>(Platform::GetTickCount());
}

} // namespace

void CVekLogger::OpenListener()
{
    const uint16_t port = m_listenerPort.load();
    if (port == 0)
        return;
    Platform::Result<std::unique_ptr<Platform::Socket>> created
        = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created)
        return;
    std::unique_ptr<Platform::Socket> socket = std::move(created.Value());
    // Reuse lets a restarted listener bind while the old connections linger.
    if (!socket->SetReuseAddress(true) || !socket->Bind("", port) || !socket->Listen(1))
        return; // no listener; the thread still writes the files
    m_listeningPort = socket->GetLocalPort();
    std::lock_guard guard(m_clientLock);
    m_listenSocket = std::move(socket);
}

void CVekLogger::CloseSockets()
{
    std::lock_guard outGuard(m_writeOutLock);
    std::lock_guard guard(m_clientLock);
    m_client.reset();
    m_listenSocket.reset();
    m_listeningPort = 0;
    ClearModeBits(kModeListenerClient);
}

void CVekLogger::DropClient()
{
    std::lock_guard guard(m_clientLock);
    m_client.reset();
}

void CVekLogger::ServeListener()
{
    if (!m_listenSocket)
        return;
    const Platform::Result<bool> pending = m_listenSocket->PollReadable(0);
    if (pending && pending.Value()) {
        Platform::Result<std::unique_ptr<Platform::Socket>> accepted = m_listenSocket->Accept();
        if (!accepted)
            return;
        std::unique_ptr<Platform::Socket> peer = std::move(accepted.Value());
        if (m_authentication.load() == Authentication::Chap && !Authenticate(*peer))
            return; // closed with peer; a connected reader stays
        // Under the write-out lock, so no write-out is sending to the old
        // client while it goes, and the header comes before any line.
        std::lock_guard outGuard(m_writeOutLock);
        {
            std::lock_guard guard(m_clientLock);
            m_client = std::move(peer);
        }
        SendSessionHeader();
        SetModeBits(kModeListenerClient);
        return;
    }
    // A write-out elsewhere may be dropping the client; read it next pass.
    std::unique_lock outLock(m_writeOutLock, std::try_to_lock);
    if (!outLock.owns_lock() || !m_client)
        return;
    const Platform::Result<bool> command = m_client->PollReadable(0);
    if (command && command.Value())
        ReadCommand();
}

bool CVekLogger::Authenticate(Platform::Socket& socket)
{
    uint8_t random[1 + kMaxChallengeLength];
    if (!FillRandom(random, sizeof random))
        return false;
    const uint32_t length = kMinChallengeLength + random[0] % (kMaxChallengeLength - kMinChallengeLength + 1);
    const uint8_t* challenge = random + 1;

    const uint8_t start = kChallengeStart;
    const uint8_t size = static_cast<uint8_t>(length);
    const uint8_t data = kChallengeData;
    if (!socket.SendAll(&start, 1) || !socket.SendAll(&size, 1) || !socket.SendAll(&data, 1)
        || !socket.SendAll(challenge, length))
        return false;

    uint8_t response[kResponseLength];
    size_t received = 0;
    const uint64_t sentAt = Platform::ClockNowMs();
    while (received < kResponseLength) {
        if (Platform::ClockNowMs() - sentAt > kResponseTimeoutMs)
            return false;
        const Platform::Result<size_t> got
            = socket.Receive(response + received, kResponseLength - received, kResponseStepMs);
        if (!got) {
            if (got.GetError() == Platform::ToError(Platform::SocketError::TimedOut))
                continue;
            return false;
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
    if (!got || got.Value() == 0)
        return; // a closed reader is noticed at the next failed send
    switch (command) {
    case 'V': case 'v': m_traceFlags[0] = !m_traceFlags[0]; break;
    case 'R': case 'r': m_traceFlags[1] = !m_traceFlags[1]; break;
    case 'E': case 'e': m_traceFlags[2] = !m_traceFlags[2]; break;
    case 'C': case 'c': m_traceFlags[3] = !m_traceFlags[3]; break;
    case 'H': case 'h': SendSessionHeader(); break;
    case '1': m_codeFormat = CodeTraceFormat::Short; break;
    case '2': m_codeFormat = CodeTraceFormat::Long; break;
    default: break;
    }
}

void CVekLogger::SendSessionHeader()
{
    if (!m_client)
        return;
    std::vector<TLogComponent> components;
    std::vector<TLogInfo> infos;
    {
        std::lock_guard guard(m_listsLock);
        components = m_components;
        infos = m_infos;
    }
    // Send failures are noticed by the next send of log lines.
    auto sendLine = [this](const std::string& line) {
        static_cast<void>(m_client->SendAll(line.data(), line.size()));
    };
    char line[128];
    const Platform::LocalTime now = Platform::GetLocalTime();
    int length = std::snprintf(line, sizeof line, "%010d\tNOW\t%04d%02d%02d%02d%02d%02d%03d\r\n",
        TickCount(), now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second,
        now.Milliseconds);
    sendLine(std::string(line, static_cast<size_t>(length)));
    length = std::snprintf(line, sizeof line, "%010d\tVER\tLOG\t\t%d\r\n", TickCount(),
                           kLogStreamVersion);
    sendLine(std::string(line, static_cast<size_t>(length)));
    for (const TLogComponent& record : components) {
        length = std::snprintf(line, sizeof line, "%010d\tVER\t", TickCount());
        sendLine(std::string(line, static_cast<size_t>(length)) + Platform::WideToAnsi(record.Component)
                 + "\t" + record.File + "\t" + record.Version + "\r\n");
    }
    for (const TLogInfo& record : infos) {
        length = std::snprintf(line, sizeof line, "%010d\tINF\t", TickCount());
        sendLine(std::string(line, static_cast<size_t>(length)) + Platform::WideToAnsi(record.Name)
                 + "\t" + record.Value + "\r\n");
    }
}

void CVekLogger::SendPending()
{
    if (!m_client)
        return;
    for (const char* piece = m_flushStart; piece < m_flushEnd; piece += kSendPieceSize) {
        const size_t count = std::min<size_t>(kSendPieceSize, static_cast<size_t>(m_flushEnd - piece));
        if (!m_client->SendAll(piece, count)) {
            DropClient();
            // Without the reader the logger may go inactive: what it holds
            // now still goes to the files.
            static_cast<void>(ResetBuffer());
            ClearModeBits(kModeListenerClient);
            return;
        }
    }
    if (m_flushMissing != 0) {
        const std::string note = LostLinesNote(m_flushMissing);
        if (!m_client->SendAll(note.data(), note.size())) {
            DropClient();
            ClearModeBits(kModeListenerClient);
        }
    }
}
