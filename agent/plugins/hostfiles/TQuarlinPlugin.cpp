// Divisions: helpers; construction, sessions and the timer; the THostPlugin
// operations; receiving; sending and the requested-file wait; commands.
#include "hostfiles/TQuarlinPlugin.h"

#include "core/Crc16Update.h"
#include "core/FileFunctions.h"
#include "hostfiles/TQuarlinListing.h"
#include "links/VersionBlock.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace VekAgent {

// --- Helpers ---

namespace {

// SplitFields refuses a field of this many bytes or more, and headers built from a name reserve
// this plus 48 bytes.
constexpr size_t kMaxField = TQuarlinPaths::kMaxPath; // a field is shorter
// Bounds of the block size a connection may ask for.
constexpr size_t kMinBlock = 64;
// The connection's block size is clamped into the range 64 bytes to 1 MiB before a send block is
// built.
constexpr size_t kMaxBlock = 1u << 20;
// Reads and copies move at most 64 KiB per call.
constexpr size_t kCopyChunk = 64 * 1024;

// The view points into the packet, so it is valid only while the packet lives unchanged.
std::string_view DataOf(const TProtocol::TPacket& packet)
{
    size_t length = 0;
    const uint8_t* data = packet.GetData(&length);
    return { reinterpret_cast<const char*>(data), length };
}

int32_t ReplyText(IConnection* connection, TCommand command, const char* text = nullptr)
{
    // Without text, the reply carries no data and its length is 0. With text, -1 is passed as the
    // length.
    return connection->Reply(command, reinterpret_cast<const uint8_t*>(text), text ? -1 : 0);
}

// The data split at '|': the first count fields, the last one running to
// the next '|' or the end; false when a field is missing or 260 bytes or
// longer.
bool SplitFields(
    std::string_view data, size_t count, std::vector<std::string_view>& fields, bool lastOptional = false)
{
    // Example: "a|b" with a count of 3 and lastOptional gives "a" and "b". The start then passes
    // the end (4 > 3), so the missing third field is allowed, whereas without lastOptional it
    // fails. "a|b|" gives an empty third field instead. Text after the count-th field is ignored.
    fields.clear();
    size_t start = 0;
    for (size_t index = 0; index < count; ++index) {
        if (start > data.size()) {
            if (lastOptional && index == count - 1)
                return true;
            return false;
        }
        const size_t bar = data.find('|', start);
        const size_t end = bar == std::string_view::npos ? data.size() : bar;
        const std::string_view field = data.substr(start, end - start);
        if (field.size() >= kMaxField)
            return false;
        fields.push_back(field);
        start = end + 1;
    }
    return true;
}

std::string Narrow(std::wstring_view text)
{
    return Platform::WideToAnsi(text);
}

std::wstring BaseName(std::wstring_view path)
{
    return Platform::SplitTerminalPath(path).Name;
}

bool MakeParentFolders(std::wstring_view path)
{
    return MakeFolderPath(Platform::SplitTerminalPath(path).Folder);
}

// Reads until count bytes are in or the file ends; the bytes read, or -1.
int64_t ReadFully(Platform::File& file, uint8_t* buffer, size_t count)
{
    // A short read does not end the loop; only a zero-byte read (end of file) or an error does.
    // The buffer is therefore filled whole unless the file ends first.
    size_t done = 0;
    while (done < count) {
        auto read
            = file.Read(buffer + done, static_cast<uint32_t>(std::min<size_t>(count - done, kCopyChunk)));
        if (!read)
            return -1;
        if (*read == 0)
            break;
        done += *read;
    }
    return static_cast<int64_t>(done);
}

// Copies the whole of a file (from its current position) into another.
bool CopyInto(Platform::File& from, Platform::File& to)
{
    // Copies in 64 KiB pieces. A piece shorter than the buffer is followed by a read of 0, which
    // ends the copy with true.
    std::vector<uint8_t> buffer(kCopyChunk);
    for (;;) {
        const int64_t read = ReadFully(from, buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        if (!to.Write(buffer.data(), static_cast<uint32_t>(read)))
            return false;
    }
}

Platform::Result<Platform::File> OpenForReading(std::wstring_view path)
{
    return Platform::File::Open(path, Platform::FileAccess::Read,
        Platform::FileShare::Read | Platform::FileShare::Write, Platform::FileDisposition::OpenExisting);
}

// The first plain file of a search from where it stands; false when none.
bool SkipFolders(Platform::FileFind& search)
{
    // The search must already stand on an entry. When every remaining entry is a folder, the
    // search runs out and false comes back.
    while (search.GetData().IsDirectory()) {
        if (!search.Next())
            return false;
    }
    return true;
}

char NextSequence(char sequence)
{
    // Middle blocks are numbered '0' to '9' and then wrap: '9', or any character outside '0'..'8',
    // gives '0'.
    return sequence >= '0' && sequence < '9' ? static_cast<char>(sequence + 1) : '0';
}

// printf into a string of the length the text takes.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    // vsnprintf uses up a va_list, so a copy is kept for the writing pass after the first pass has
    // measured the length.
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(static_cast<size_t>(std::max(0, length)), '\0');
    if (length > 0)
        (void)std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// An object of this library: its address names the library's file.
const char kModuleAnchor = 0;

// The build date "Aug 27 2010" of this library as "27/08/2010".
std::string BuildDate()
{
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // The month stays 0 when no month name matches the first three characters. The day and year
    // are read from the rest.
    const char* date = __DATE__;
    int month = 0;
    for (int index = 0; index < 12; ++index)
        if (std::strncmp(date, kMonths[index], 3) == 0)
            month = index + 1;
    int day = 0;
    int year = 0;
    (void)std::sscanf(date + 3, "%d %d", &day, &year);
    return Printf("%02d/%02d/%04d", day, month, year);
}

// The CRC-16 of the host protocol over a whole file.
bool FileCrc(std::wstring_view path, uint16_t& crc)
{
    auto file = OpenForReading(path);
    if (!file)
        return false;
    // The running value starts at 0xFFFF and the result is its complement. A file that cannot be
    // opened or read gives false and leaves crc as it was.
    uint16_t running = 0xFFFF;
    std::array<uint8_t, 1024> piece {};
    for (;;) {
        auto read = file->Read(piece.data(), static_cast<uint32_t>(piece.size()));
        if (!read)
            return false;
        if (*read == 0)
            break;
        running = Crc16Update(piece.data(), *read, running, true);
    }
    crc = static_cast<uint16_t>(~running);
    return true;
}

} // namespace

// The session's lock; timers stopped under it are cancelled after it is let
// go, since a firing timer's callback takes the same lock.
class TQuarlinPlugin::TSessionLock {
public:
    // The session's mutex is taken at once and held until destruction.
    explicit TSessionLock(TQuarlinSession& session)
        : m_lock(session.Lock)
    {
    }
    ~TSessionLock()
    {
        m_lock.unlock();
        m_retired.clear(); // cancels: waits for a callback in progress
    }
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;
    // A retired timer stays alive until the lock has been released, and a null timer is ignored.
    void Retire(std::unique_ptr<Platform::Timer> timer)
    {
        if (timer)
            m_retired.push_back(std::move(timer));
    }

private:
    std::unique_lock<std::mutex> m_lock;
    std::vector<std::unique_ptr<Platform::Timer>> m_retired;
};

// --- Construction, sessions and the timer ---

TQuarlinPlugin::TQuarlinPlugin()
    : TQuarlinPlugin(TQuarlinPaths::Load())
{
}

// The paths are built once here and only read afterwards. kSortKey goes to the base class.
TQuarlinPlugin::TQuarlinPlugin(TQuarlinPaths paths)
    : THostPlugin(kSortKey)
    , m_paths(std::move(paths))
{
}

TQuarlinPlugin::~TQuarlinPlugin()
{
    // The map is taken out under the sessions lock, so each session can be closed without holding
    // it. Every session is then stopped and signalled, so a thread waiting for a requested file
    // wakes.
    std::map<IConnection*, TSessionPtr> sessions;
    {
        std::lock_guard lock(m_sessionsLock);
        sessions.swap(m_sessions);
    }
    for (auto& entry : sessions) {
        TQuarlinSession* session = entry.second.get();
        TSessionLock lock(*session);
        StopTimer(*session, lock);
        session->Incoming.reset();
        (void)session->Outgoing.Close();
        SignalDone(*session);
    }
}

TQuarlinPlugin::TSessionPtr TQuarlinPlugin::FindSession(IConnection* connection)
{
    std::lock_guard lock(m_sessionsLock);
    const auto found = m_sessions.find(connection);
    return found == m_sessions.end() ? nullptr : found->second;
}

TQuarlinPlugin::TSessionPtr TQuarlinPlugin::FindOrAddSession(IConnection* connection)
{
    std::lock_guard lock(m_sessionsLock);
    // operator[] inserts a null entry for an unknown connection, which is then filled, so each
    // connection has at most one session.
    TSessionPtr& session = m_sessions[connection];
    if (!session)
        session = std::make_shared<TQuarlinSession>(connection);
    return session;
}

void TQuarlinPlugin::StartTimer(const TSessionPtr& session, TSessionLock& lock)
{
    StopTimer(*session, lock);
    // The generation is read after StopTimer has raised it. A callback of any older timer sees a
    // different number and does nothing.
    const uint64_t generation = session->TimerGeneration;
    // The weak pointer lets a removed session be freed while a callback is pending; the callback
    // then finds no session.
    std::weak_ptr<TQuarlinSession> weak = session;
    auto timer = Platform::Timer::Start(kInactivityMs, Platform::Timer::Kind::OneShot,
        [this, weak, generation] { OnTimer(weak, generation); });
    // When the timer cannot be started, no inactivity timer runs for this session.
    if (timer)
        session->Timer = std::move(*timer);
}

void TQuarlinPlugin::StopTimer(TQuarlinSession& session, TSessionLock& lock)
{
    // Raising the generation disarms a callback that has already fired and is waiting for the
    // lock. The timer itself is destroyed only after the lock is released.
    ++session.TimerGeneration;
    lock.Retire(std::move(session.Timer));
}

void TQuarlinPlugin::OnTimer(const std::weak_ptr<TQuarlinSession>& weak, uint64_t generation)
{
    const TSessionPtr session = weak.lock();
    if (!session)
        return;
    TSessionLock lock(*session);
    if (session->TimerGeneration != generation)
        return; // stopped or restarted since it fired
    Abort(*session, lock);
}

void TQuarlinPlugin::SignalDone(TQuarlinSession& session)
{
    // DoneSignal is the condition AwaitRequestedFile waits on. It stays set until the next
    // requested-file wait clears it.
    session.DoneSignal = true;
    session.DoneChanged.notify_all();
}

void TQuarlinPlugin::Abort(TQuarlinSession& session, TSessionLock& lock)
{
    // Besides a file being received, a file being sent is also closed. Active and Done are left as
    // they are. With Sequence at 'F', the next block must open a new file.
    StopTimer(session, lock);
    // The partial file is the temporary: the target keeps its old content.
    session.Incoming.reset();
    session.IncomingName.clear();
    (void)session.Outgoing.Close();
    session.OutgoingName.clear();
    session.Sequence = 'F';
    SignalDone(session);
}

// --- THostPlugin operations ---

bool TQuarlinPlugin::OnAbort(IConnection* connection)
{
    // An abort for a connection without a session is still answered with true.
    if (const TSessionPtr session = FindSession(connection)) {
        TSessionLock lock(*session);
        Abort(*session, lock);
    }
    return true;
}

void TQuarlinPlugin::AddSession(IConnection* connection)
{
    const auto session = std::make_shared<TQuarlinSession>(connection);
    TSessionPtr replaced;
    {
        std::lock_guard lock(m_sessionsLock);
        // A session already registered for this connection is swapped out, then aborted after the
        // map lock is released, so anything waiting on it wakes.
        replaced = std::exchange(m_sessions[connection], session);
    }
    if (replaced) {
        TSessionLock lock(*replaced);
        Abort(*replaced, lock);
    }
}

void TQuarlinPlugin::RemoveSession(IConnection* connection)
{
    TSessionPtr session;
    {
        std::lock_guard lock(m_sessionsLock);
        const auto found = m_sessions.find(connection);
        if (found == m_sessions.end())
            return;
        // The session is erased under the map lock and then closed under its own lock. The shared
        // pointer keeps it alive for this, for a pending timer and for a waiting thread.
        session = std::move(found->second);
        m_sessions.erase(found);
    }
    TSessionLock lock(*session);
    StopTimer(*session, lock);
    session->Incoming.reset();
    (void)session->Outgoing.Close();
    session->Search.Close();
    SignalDone(*session); // a requested-file wait ends
}

int32_t TQuarlinPlugin::ResetSession(IConnection* connection)
{
    const TSessionPtr session = FindSession(connection);
    if (!session)
        return 0;
    TSessionLock lock(*session);
    // Only a session in the middle of a transfer is touched. Unlike in Abort, Incoming is left as
    // it is.
    if (session->Active) {
        (void)session->Outgoing.Close();
        session->OutgoingName.clear();
        session->Search.Close();
        StopTimer(*session, lock);
        SignalDone(*session);
        session->Active = false;
    }
    return 0;
}

uint8_t TQuarlinPlugin::IsBusy(IConnection* connection)
{
    const TSessionPtr session = FindSession(connection);
    if (!session)
        return 0;
    TSessionLock lock(*session);
    // Done is set by a completed receive and by a successful rename. SendBlock's end sets it to
    // the send's outcome, and a requested-file wait clears it when it starts.
    return session->Done ? 1 : 0;
}

bool TQuarlinPlugin::OnCommand(IConnection* connection)
{
    // Without a connection or a current packet, the command is not handled.
    TProtocol::TPacket* request = connection ? connection->GetCurrentPacket() : nullptr;
    if (!request)
        return false;
    const std::string_view data = DataOf(*request);
    switch (request->GetCommand().Code()) {
    case TCommand("FR").Code():
        return FileRequest(connection, data);
    case TCommand("TF").Code():
    case TCommand("TM").Code(): {
        // A block needs at least three bytes starting with '#', because Receive reads the kind at
        // index 1 without a further check.
        if (data.size() < 3 || data[0] != '#')
            return false;
        const TSessionPtr session = FindOrAddSession(connection);
        TSessionLock lock(*session);
        Receive(connection, session, lock, data);
        return true;
    }
    case TCommand("TR").Code():
        return SendAndAcknowledge(connection, TCommand("TT"), {});
    case TCommand("TT").Code():
        return SetClock(connection, data);
    case TCommand("TD").Code():
        return false;
    case TCommand("SR").Code():
        return Status(connection, data);
    case TCommand("RZ").Code():
        return DeleteProjectFiles(connection, data);
    case TCommand("CM").Code():
        return Listing(connection, data);
    case TCommand("CR").Code():
        return CheckFile(connection, data);
    case TCommand("EX").Code():
        // EX is only acknowledged.
        ReplyText(connection, TCommand("AK"));
        return true;
    case TCommand("FA").Code():
        return Append(connection, data);
    case TCommand("FC").Code():
        return Copy(connection, data);
    case TCommand("FD").Code():
        return Delete(connection, data);
    case TCommand("FN").Code():
        return Rename(connection, data);
    default:
        break;
    }
    // Not ours: for whoever reads the connection's input (the runtime).
    auto copy = std::make_unique<TProtocol::TPacket>(*request);
    // When the post fails, false comes back with no reply. Otherwise the copy has been handed on
    // and the command is acknowledged.
    if (!connection->PostReceived(std::move(copy)))
        return false;
    ReplyText(connection, TCommand("AK"));
    return true;
}

bool TQuarlinPlugin::OnData(IConnection* connection, uint8_t* started)
{
    // started is 0 on the first call for a packet. The handlers set it once their set-up is done.
    TProtocol::TPacket* packet = connection ? connection->GetReceivedPacket() : nullptr;
    if (!packet || !started)
        return false;
    switch (packet->GetCommand().Code()) {
    case TCommand("FR").Code():
        return AwaitRequestedFile(connection, FindOrAddSession(connection), started);
    case TCommand("TF").Code():
    case TCommand("TM").Code(): {
        const TSessionPtr session = FindOrAddSession(connection);
        TSessionLock lock(*session);
        return SendBlock(connection, *session, *packet, started);
    }
    case TCommand("TT").Code(): {
        const Platform::LocalTime now = Platform::GetLocalTime();
        // 17 bytes hold 14 digits of date and time, '|', one weekday digit and the terminator. The
        // weekday goes out one-based, the reverse of SetClock's weekday - 1.
        char* room = reinterpret_cast<char*>(packet->ReserveData(17));
        const int written = std::snprintf(room, 17, "%04d%02d%02d%02d%02d%02d|%1d", now.Year % 10000,
            now.Month, now.Day, now.Hour, now.Minute, now.Second, now.DayOfWeek + 1);
        // The length excludes the terminator and is clamped to 16 when snprintf reports an error
        // or a longer text.
        packet->SetLength(static_cast<size_t>(std::clamp(written, 0, 16)));
        return true;
    }
    default:
        return false;
    }
}

// --- Receiving ---

// Block layout (after the command): '#', a kind, an optional '|', then
//   'F' first of several, 'S' single:  size '|' name ['|'] data
//   'L' last-block marker:            size '|' name
//   '0'..'9' a middle block:          data
void TQuarlinPlugin::Receive(
    IConnection* connection, const TSessionPtr& shared, TSessionLock& lock, std::string_view data)
{
    TQuarlinSession& session = *shared;
    // OnCommand has checked for at least three bytes, so the kind at index 1 and the start at 2
    // are in range.
    const char kind = data[1];
    size_t at = 2;
    if (at < data.size() && data[at] == '|')
        ++at;
    const bool opening = kind == 'F' || kind == 'S';
    const bool closing = kind == 'S' || kind == 'L';
    if (opening || kind == 'L') {
        uint64_t size = 0;
        size_t digits = 0;
        // The size is read digit by digit up to the next '|'. A non-digit or a twentieth digit
        // refuses the block, which keeps the value below 10^19 and so inside 64 bits. Example:
        // "#F|1200|A.DAT|..." gives 1200.
        for (; at < data.size() && data[at] != '|'; ++at, ++digits) {
            if (data[at] < '0' || data[at] > '9' || digits >= 19)
                return FailReceive(connection, session, lock, "incorrect size");
            size = size * 10 + static_cast<uint64_t>(data[at] - '0');
        }
        if (at < data.size())
            ++at;
        const size_t nameEnd = std::min(data.find('|', at), data.size());
        const std::string_view name = data.substr(at, nameEnd - at);
        // at moves past the '|' that ends the name when there is one. Otherwise it stops at the
        // data's end and no file bytes follow.
        at = nameEnd < data.size() ? nameEnd + 1 : nameEnd;
        if (kind == 'L') {
            // A last-block marker needs an open file that is past its first block. The marker only
            // records the announced size, which is checked below against the bytes written; the
            // name it carries is not used.
            if (!session.Incoming || session.Sequence == 'F')
                return FailReceive(connection, session, lock, "bad sequence");
            session.IncomingAnnounced = size;
        } else {
            // A new opening block drops any unfinished file first, and the next middle block must
            // be '0'.
            session.Incoming.reset();
            session.Sequence = '0';
            auto target = m_paths.Resolve(name, TQuarlinPaths::TKind::Entry);
            if (!target)
                return FailReceive(connection, session, lock, "access denied");
            if (!MakeParentFolders(*target))
                return FailReceive(connection, session, lock, "can't create directory");
            std::wstring folder = Platform::SplitTerminalPath(*target).Folder;
            // Free space is measured on the target's folder as the platform maps it. An unmapped
            // folder, a failed query or less room than the announced size refuses the file before
            // anything is written.
            auto host = Platform::ResolveHostPath(folder.empty() ? std::wstring(L"\\") : folder);
            std::error_code error;
            const auto space
                = host ? std::filesystem::space(host->Target, error) : std::filesystem::space_info {};
            if (!host || error || space.available < size)
                return FailReceive(connection, session, lock, "not enough space");
            // The bytes go into a replacement that takes the target's place only on Commit.
            auto replacement = Platform::FileReplacement::BeginTerminal(*target);
            if (!replacement)
                return FailReceive(connection, session, lock, "access denied");
            session.Incoming.emplace(std::move(*replacement));
            session.IncomingName = *target;
            session.IncomingAnnounced = size;
            session.IncomingWritten = 0;
            session.Active = true;
        }
    } else {
        // Middle blocks must arrive in the order '0' to '9' and then '0' again. A skipped or
        // repeated block fails the whole file.
        if (kind != session.Sequence || !session.Incoming)
            return FailReceive(connection, session, lock, "bad sequence");
        session.Sequence = NextSequence(session.Sequence);
    }

    // The rest after the header is file data. For an 'L' marker it is normally empty, since the
    // name runs to the end.
    const std::string_view bytes = data.substr(std::min(at, data.size()));
    if (!bytes.empty()) {
        if (!session.Incoming->GetFile().Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
            return FailReceive(connection, session, lock, "write error");
        session.IncomingWritten += bytes.size();
    }
    if (closing) {
        // The file is committed only when the bytes written equal the announced size. Example:
        // 1200 announced with 1000 written fails with "incorrect size", and the target stays as it
        // was.
        if (session.IncomingWritten != session.IncomingAnnounced)
            return FailReceive(connection, session, lock, "incorrect size");
        // Completion ends the inactivity watch. Done and the signal then let IsBusy and a
        // requested-file wait see the finished file.
        StopTimer(session, lock);
        const Platform::Status committed = session.Incoming->Commit();
        session.Incoming.reset();
        if (!committed)
            return FailReceive(connection, session, lock, "Rename failed");
        session.Sequence = 'F';
        session.Active = false;
        session.Done = true;
        SignalDone(session);
    } else {
        // Every accepted block that is not final restarts the timer, so kInactivityMs bounds the
        // gap between blocks.
        StartTimer(shared, lock);
    }
    ReplyText(connection, TCommand("AK"));
}

void TQuarlinPlugin::FailReceive(
    IConnection* connection, TQuarlinSession& session, TSessionLock& lock, const char* text)
{
    StopTimer(session, lock);
    session.Incoming.reset(); // the temporary goes; the target is as it was
    session.IncomingName.clear();
    session.Sequence = 'F';
    session.Active = false;
    // A failure also ends a requested-file wait. Done stays as it was.
    SignalDone(session);
    ReplyText(connection, TCommand("RJ"), text);
}

// --- Sending and the requested-file wait ---

// Queued data: path '|' remote name ['|' mode]; mode 'D' deletes each file
// once sent, 'M' moves it into the backup folder.
bool TQuarlinPlugin::SendBlock(
    IConnection* connection, TQuarlinSession& session, TProtocol::TPacket& packet, uint8_t* started)
{
    // give ends the send: it stores the outcome in Done, closes the file and the search, and
    // clears the received packet. It still returns true, so the call counts as handled.
    auto give = [&](bool done) {
        session.Done = done;
        session.Active = false;
        (void)session.Outgoing.Close();
        session.OutgoingName.clear();
        session.Search.Close();
        connection->ClearReceivedPacket();
        return true;
    };
    if (!*started) {
        std::vector<std::string_view> fields;
        // The queued data needs a path and a remote name; the mode is optional. Fewer than two
        // fields ends the send as failed.
        if (!SplitFields(DataOf(packet), 3, fields, true) || fields.size() < 2)
            return give(false);
        auto pattern = m_paths.Resolve(fields[0], TQuarlinPaths::TKind::Pattern);
        if (!pattern)
            return give(false);
        auto search = Platform::FileFind::First(*pattern);
        // Folders the pattern matches are passed over. When no plain file is found, the send ends
        // as failed.
        if (!search || !SkipFolders(*search))
            return give(false);
        (void)session.Outgoing.Close();
        session.OutgoingName.clear();
        session.Search = std::move(*search);
        session.SearchFolder = Platform::SplitTerminalPath(*pattern).Folder;
        const std::wstring first = session.SearchFolder + session.Search.GetData().Name;
        // When the pattern names the found file itself, the host's remote name is used. Otherwise
        // the file goes under its own name, as every later file does.
        session.RemoteName = Platform::EqualsNoCase(first, *pattern) ? std::string(fields[1])
                                                                     : Narrow(session.Search.GetData().Name);
        // Only the mode's first character counts, in either case. Anything other than D or M means
        // no after-send step.
        const char mode = fields.size() > 2 && !fields[2].empty() ? fields[2][0] : ' ';
        session.AfterSend = mode == 'D' || mode == 'd' ? TQuarlinSession::TAfterSend::Delete
            : mode == 'M' || mode == 'm'               ? TQuarlinSession::TAfterSend::Move
                                                       : TQuarlinSession::TAfterSend::None;
        session.Finished = false;
        *started = 1;
    }
    // Finished was set when the previous block carried a file's end. That file is closed and its
    // after-send step is done before the search moves on. When no file is left, the send ends as
    // done.
    if (session.Finished) {
        FinishSentFile(session);
        session.Finished = false;
        if (!NextSearchFile(session))
            return give(true);
        session.RemoteName = Narrow(session.Search.GetData().Name);
    }
    if (!session.Outgoing.IsOpen()) {
        const std::wstring name = session.SearchFolder + session.Search.GetData().Name;
        auto file = OpenForReading(name);
        if (!file)
            return give(false); // a send of several files stops at the failing one
        session.Outgoing = std::move(*file);
        session.OutgoingName = name;
        session.Active = true;
        session.Sequence = 'F';
    }

    // Example: a block size of 10 becomes 64, and a negative one is also 64.
    const size_t block = std::clamp<size_t>(
        static_cast<size_t>(std::max(0, connection->GetBlockSize())), kMinBlock, kMaxBlock);
    auto length = session.Outgoing.GetLength();
    const uint64_t size = length ? *length : 0;
    size_t used = 0;
    if (session.Sequence == 'F') {
        // The header "#F|size|name|" fits here, because the name is under 260 bytes and 48 bytes
        // cover the rest. snprintf reports the untruncated length.
        char header[kMaxField + 48];
        const int headerLength
            = std::snprintf(header, sizeof header, "#F|%" PRIu64 "|%s|", size, session.RemoteName.c_str());
        const size_t headerBytes = static_cast<size_t>(std::max(0, headerLength));
        // room is the block size, or larger when the header alone fills it, so at least one data
        // byte fits. Example: a 64-byte block with a 40-byte header leaves 24 bytes for data.
        const size_t room = std::max(block, headerBytes + 1);
        uint8_t* out = packet.ReserveData(room);
        std::memcpy(out, header, headerBytes);
        const int64_t read = ReadFully(session.Outgoing, out + headerBytes, room - headerBytes);
        if (read < 0)
            return give(false);
        used = headerBytes + static_cast<size_t>(read);
        session.Sequence = '0';
        // A first block that is not filled means the file ended in it, so the kind becomes 'S' and
        // no marker follows. A file that fills the block exactly is ended later by an 'L' block.
        if (used < room) {
            out[1] = 'S'; // the whole file is in this block
            session.Finished = true;
        }
    } else {
        // At least 308 bytes are reserved so that the 'L' marker fits even in a small block. Data
        // blocks use only the block size.
        uint8_t* out = packet.ReserveData(std::max(block, kMaxField + 48));
        out[0] = '#';
        out[1] = static_cast<uint8_t>(session.Sequence);
        out[2] = '|';
        // After the three header bytes ('#', the sequence and '|'), block - 3 bytes of data
        // follow.
        const int64_t read = ReadFully(session.Outgoing, out + 3, block - 3);
        if (read < 0)
            return give(false);
        session.Sequence = NextSequence(session.Sequence);
        used = 3 + static_cast<size_t>(read);
        // A read of zero bytes means the previous block held the file's end. This block then
        // becomes the 'L' marker, carrying the size and name in place of data.
        if (read == 0) {
            // The full 64-bit size: a file of 2 GiB or more is not cut.
            const int written = std::snprintf(reinterpret_cast<char*>(out), kMaxField + 48,
                "#L|%" PRIu64 "|%s", size, session.RemoteName.c_str());
            // snprintf returns the untruncated length, so the length is capped at the 307 bytes it
            // can have written.
            used = static_cast<size_t>(std::clamp(written, 0, static_cast<int>(kMaxField + 47)));
            session.Finished = true;
        }
    }
    packet.SetLength(used);
    // The file position after the read is reported as progress. Both numbers are capped at
    // INT32_MAX.
    auto position = session.Outgoing.Seek(0, Platform::SeekOrigin::Current);
    connection->SetStatus(L"SendFile", session.OutgoingName.c_str(),
        static_cast<int32_t>(std::min<uint64_t>(position ? *position : 0, INT32_MAX)),
        static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX)));
    return true;
}

void TQuarlinPlugin::FinishSentFile(TQuarlinSession& session)
{
    (void)session.Outgoing.Close();
    // OutgoingName is emptied first, so a second call for the same file does nothing.
    const std::wstring sent = std::exchange(session.OutgoingName, std::wstring());
    if (sent.empty())
        return;
    switch (session.AfterSend) {
    case TQuarlinSession::TAfterSend::None:
        break;
    case TQuarlinSession::TAfterSend::Delete:
        (void)Platform::DeleteFile(sent);
        break;
    case TQuarlinSession::TAfterSend::Move: {
        // The copy takes the sent file's base name in the backup folder and overwrites a file of
        // that name.
        const std::wstring backup = Platform::AnsiToWide(m_paths.GetBackupFolder());
        // Deleted only once its copy is whole in the backup folder.
        if (MakeFolderPath(backup)
            && Platform::CopyFile(sent, backup + BaseName(sent), Platform::CopyMode::Overwrite))
            (void)Platform::DeleteFile(sent);
        break;
    }
    }
}

bool TQuarlinPlugin::NextSearchFile(TQuarlinSession& session)
{
    // A closed search or no further entry ends the send. Folders after the entry are skipped.
    if (!session.Search.IsOpen() || !session.Search.Next())
        return false;
    return SkipFolders(session.Search);
}

bool TQuarlinPlugin::AwaitRequestedFile(IConnection* connection, const TSessionPtr& session, uint8_t* started)
{
    // Done and DoneSignal are cleared, so a signal left from an earlier transfer cannot end this
    // wait.
    if (!*started) {
        // The request goes out; the host's blocks may start arriving at once.
        TSessionLock lock(*session);
        *started = 1;
        session->Done = false;
        session->DoneSignal = false;
        session->Active = true;
        return true;
    }
    *started = 0;
    // On the second call, started goes back to 0 and the packet is released before the wait
    // blocks.
    connection->ClearReceivedPacket();
    {
        TSessionLock lock(*session);
        // The timer starts before the wait, so when the host never sends, the inactivity abort
        // ends the wait.
        StartTimer(session, lock);
    }
    // Ends on the file's last block, a failed block, the inactivity timer's
    // abort, or the session's removal: each signals.
    std::unique_lock lock(session->Lock);
    // The wait uses the session's mutex directly, since nothing is retired here. Receive, Abort,
    // RemoveSession and the destructor take the same mutex to set DoneSignal.
    session->DoneChanged.wait(lock, [&] { return session->DoneSignal; });
    // Active is cleared under the lock after the wait. True comes back whether the file arrived or
    // not.
    session->Active = false;
    return true;
}

// --- Commands ---

bool TQuarlinPlugin::SendAndAcknowledge(IConnection* connection, TCommand command, std::string_view data)
{
    // The reply is AK when the packet was queued and BS when it was not. Either way the command
    // counts as handled.
    const bool queued = connection->Send(
        command, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()), false);
    ReplyText(connection, queued ? TCommand("AK") : TCommand("BS"));
    return true;
}

bool TQuarlinPlugin::FileRequest(IConnection* connection, std::string_view data)
{
    std::vector<std::string_view> fields;
    if (!SplitFields(data, 3, fields, true) || fields.size() < 2) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    auto pattern = m_paths.Resolve(fields[0], TQuarlinPaths::TKind::Pattern);
    if (!pattern) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    auto search = Platform::FileFind::First(*pattern);
    if (!search || !SkipFolders(*search)) {
        ReplyText(connection, TCommand("RJ"), "File not found");
        return true;
    }
    const std::wstring folder = Platform::SplitTerminalPath(*pattern).Folder;
    // The first matching file must open for reading now, which decides the reply. SendBlock opens
    // it again later.
    if (!OpenForReading(folder + search->GetData().Name)) {
        ReplyText(connection, TCommand("BS"), "Access Denied");
        return true;
    }
    // The resolved pattern, the remote name and the mode's first character are queued for a "TF"
    // send, and SendBlock splits them again. The resolved pattern starts with '\', so Expand keeps
    // it as it is.
    std::string queued = Narrow(*pattern) + '|' + std::string(fields[1]);
    if (fields.size() > 2 && !fields[2].empty())
        queued += '|' + std::string(fields[2].substr(0, 1));
    return SendAndAcknowledge(connection, TCommand("TF"), queued);
}

bool TQuarlinPlugin::SetClock(IConnection* connection, std::string_view data)
{
    // At most 64 bytes are parsed. Six fixed-width numbers and a weekday after '|' are needed, in
    // the layout OnData's "TT" case writes.
    const std::string text(data.substr(0, 64));
    Platform::LocalTime wanted;
    int weekday = 0;
    if (std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d|%d", &wanted.Year, &wanted.Month, &wanted.Day,
            &wanted.Hour, &wanted.Minute, &wanted.Second, &weekday)
        < 7) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    wanted.DayOfWeek = weekday - 1;
    const Platform::LocalTime now = Platform::GetLocalTime();
    // When the time already matches to the second, the clock is left alone and AK goes back; the
    // weekday is not compared.
    const bool same = now.Year == wanted.Year && now.Month == wanted.Month && now.Day == wanted.Day
        && now.Hour == wanted.Hour && now.Minute == wanted.Minute && now.Second == wanted.Second;
    ReplyText(connection, same || Platform::SetLocalTime(wanted) ? TCommand("AK") : TCommand("RJ"));
    return true;
}

const std::string& TQuarlinPlugin::GetVersionText()
{
    // The text is looked up once. dladdr on an object of this library gives the library's file,
    // whose "FileVersion" string becomes the text, or "?" when a step fails.
    std::call_once(m_versionOnce, [this] {
        m_versionText = "?";
        Dl_info info {};
        if (::dladdr(&kModuleAnchor, &info) && info.dli_fname) {
            std::array<char, 64> version {};
            const std::wstring file = Platform::Utf8ToWide(info.dli_fname);
            if (ReadVersionString(file.c_str(), "FileVersion", version.data(), version.size()))
                m_versionText = version.data();
        }
    });
    return m_versionText;
}

std::string TQuarlinPlugin::StatusText(char request, std::string_view data)
{
    const Platform::LocalTime now = Platform::GetLocalTime();
    switch (request) {
    case '1':
        // Request 1 answers with the product name, version, build date and current time.
        return Printf("1|%s*%s|%s|%04d%02d%02d%02d%02d%02d", "VEK-Agent", GetVersionText().c_str(),
            BuildDate().c_str(), now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second);
    case '3': {
        // Request 3 takes the path after the first two bytes, up to '|' and at most 259 bytes. It
        // answers with the size, CRC and write time. A folder, an empty file or an unreadable one
        // gives zeros, and a refused path gives empty text and so RJ.
        const std::string_view rest = data.size() > 2 ? data.substr(2) : std::string_view();
        const std::string_view path
            = rest.substr(0, std::min(rest.find('|'), std::min<size_t>(rest.size(), 259)));
        auto resolved = m_paths.Resolve(path, TQuarlinPaths::TKind::Entry);
        if (!resolved)
            return {};
        const std::string shown = Narrow(*resolved);
        auto status = Platform::GetFileStatus(*resolved);
        uint16_t crc = 0;
        Platform::LocalTime written;
        if (!status || status->IsDirectory() || status->Size == 0 || !FileCrc(*resolved, crc)
            || !Platform::FileTimeToTerminalLocal(status->LastWriteTime, written)) {
            return Printf("3|%s|0|00000|00000000000000", shown.c_str());
        }
        return Printf("3|%s|%" PRIu64 "|%05d|%04d%02d%02d%02d%02d%02d", shown.c_str(), status->Size, crc,
            written.Year, written.Month, written.Day, written.Hour, written.Minute, written.Second);
    }
    case '4':
    case '6': {
        std::string answer(1, request);
        // Requests 4 and 6 list 17 sizes, of "AA.DAT" to "AQ.DAT" or of "00.VEK" to "16.VEK".
        // These are relative names, so they fall into the "DEFAULT" folder, and a missing file
        // counts as 0.
        for (int index = 0; index < 17; ++index) {
            const std::string name
                = request == '4' ? Printf("%c%c.DAT", 'A', 'A' + index) : Printf("%02d.VEK", index);
            uint64_t size = 0;
            if (auto path = m_paths.Resolve(name, TQuarlinPaths::TKind::Entry)) {
                if (auto status = Platform::GetFileStatus(*path); status && !status->IsDirectory())
                    size = status->Size;
            }
            answer += '|' + std::to_string(size);
        }
        return answer;
    }
    default:
        return {};
    }
}

bool TQuarlinPlugin::Status(IConnection* connection, std::string_view data)
{
    // Any other request letter is left unhandled.
    if (data.empty() || (data[0] != '1' && data[0] != '3' && data[0] != '4' && data[0] != '6'))
        return false;
    const std::string text = StatusText(data[0], data);
    if (text.empty()) {
        ReplyText(connection, TCommand("RJ")); // a path that is refused
        return true;
    }
    return SendAndAcknowledge(connection, TCommand("ST"), text);
}

bool TQuarlinPlugin::DeleteProjectFiles(IConnection* connection, std::string_view data)
{
    if (data.empty()) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    // Kind 1 means ".vek" and kind 2 means ".dat". Without names, kind 5 also deletes every file
    // matching "*.*" in the default folder.
    const char kind = data[0];
    const char* extension = kind == '1' ? ".vek" : kind == '2' ? ".dat" : nullptr;
    bool ok = true;
    // Without a '|', all files of the kind go. With one, each name after a '|' gets the kind's
    // extension and is deleted on its own.
    if (data.size() < 2 || data.find('|') == std::string_view::npos) {
        const char* pattern = kind == '1' ? "*.vek" : kind == '2' ? "*.dat" : kind == '5' ? "*.*" : nullptr;
        if (!pattern) {
            ReplyText(connection, TCommand("RJ"));
            return true;
        }
        auto resolved = m_paths.Resolve(pattern, TQuarlinPaths::TKind::Pattern);
        ok = resolved && DeleteMatchingFiles(*resolved);
    } else {
        if (!extension) {
            ReplyText(connection, TCommand("RJ"));
            return true;
        }
        size_t at = data.find('|');
        while (at != std::string_view::npos) {
            const size_t next = data.find('|', at + 1);
            const std::string_view name
                = data.substr(at + 1, (next == std::string_view::npos ? data.size() : next) - at - 1);
            at = next;
            if (name.empty())
                continue;
            // An over-long or refused name makes the answer RJ, but the names after it are still
            // handled.
            if (name.size() > 259) {
                ok = false;
                continue;
            }
            auto resolved = m_paths.Resolve(std::string(name) + extension, TQuarlinPaths::TKind::Entry);
            if (!resolved) {
                ok = false;
                continue;
            }
            (void)Platform::DeleteFile(*resolved); // a missing file is no error
        }
    }
    ReplyText(connection, ok ? TCommand("AK") : TCommand("RJ"));
    return true;
}

bool TQuarlinPlugin::Listing(IConnection* connection, std::string_view data)
{
    // A request without '|' is not handled here.
    if (data.find('|') == std::string_view::npos)
        return false;
    const bool written = TQuarlinListing::Run(m_paths, data);
    ReplyText(connection, written ? TCommand("AK") : TCommand("RJ"));
    return true;
}

bool TQuarlinPlugin::CheckFile(IConnection* connection, std::string_view data)
{
    if (data.empty())
        return false;
    std::vector<std::string_view> fields;
    if (!SplitFields(data, 1, fields)) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    auto path = m_paths.Resolve(fields[0], TQuarlinPaths::TKind::Entry);
    if (!path) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    // The file is only opened and closed. For any path that resolves, the answer queued is "0".
    if (auto file = OpenForReading(*path))
        (void)file->Close();
    return SendAndAcknowledge(connection, TCommand("CT"), "0");
}

bool TQuarlinPlugin::Append(IConnection* connection, std::string_view data)
{
    std::wstring source;
    std::wstring target;
    // Appending a file to itself is refused, with names compared without regard to case.
    bool ok = ResolvePair(data, source, target) && !Platform::EqualsNoCase(source, target);
    if (ok) {
        // The target is replaced whole by its old bytes and the source's, so
        // a failure leaves it as it was.
        auto from = OpenForReading(source);
        ok = from && MakeParentFolders(target);
        auto replacement = ok ? Platform::FileReplacement::BeginTerminal(target)
                              : Platform::Result<Platform::FileReplacement>(Platform::Error::AccessDenied);
        ok = ok && replacement;
        if (ok) {
            // The old target is copied into the replacement before the source. A missing target
            // counts as empty, and any other open error fails the append.
            if (auto old = OpenForReading(target))
                ok = CopyInto(*old, replacement->GetFile());
            else
                ok = old.GetError() == Platform::Error::FileNotFound;
        }
        ok = ok && CopyInto(*from, replacement->GetFile()) && replacement->Commit();
    }
    ReplyText(connection, ok ? TCommand("AK") : TCommand("RJ"));
    return true;
}

bool TQuarlinPlugin::ResolvePair(std::string_view data, std::wstring& first, std::wstring& second) const
{
    std::vector<std::string_view> fields;
    if (!SplitFields(data, 2, fields))
        return false;
    auto resolvedFirst = m_paths.Resolve(fields[0], TQuarlinPaths::TKind::Entry);
    auto resolvedSecond = m_paths.Resolve(fields[1], TQuarlinPaths::TKind::Entry);
    if (!resolvedFirst || !resolvedSecond)
        return false;
    first = *resolvedFirst;
    second = *resolvedSecond;
    return true;
}

bool TQuarlinPlugin::Copy(IConnection* connection, std::string_view data)
{
    std::wstring source;
    std::wstring target;
    bool ok = ResolvePair(data, source, target);
    if (ok) {
        auto status = Platform::GetFileStatus(source);
        // Only a plain file is copied. The target's folders are made and an existing target is
        // overwritten.
        ok = status && !status->IsDirectory() && MakeParentFolders(target)
            && Platform::CopyFile(source, target, Platform::CopyMode::Overwrite);
    }
    ReplyText(connection, ok ? TCommand("AK") : TCommand("RJ"));
    return true;
}

bool TQuarlinPlugin::Delete(IConnection* connection, std::string_view data)
{
    std::vector<std::string_view> fields;
    if (!SplitFields(data, 1, fields) || fields[0].empty()) {
        ReplyText(connection, TCommand("RJ"));
        return true;
    }
    // Only '*' selects deletion by pattern. A name with just '?' goes through the single-entry
    // path.
    if (fields[0].find('*') != std::string_view::npos) {
        auto pattern = m_paths.Resolve(fields[0], TQuarlinPaths::TKind::Pattern);
        if (!pattern) {
            ReplyText(connection, TCommand("RJ"));
            return true;
        }
        (void)DeleteMatchingFiles(*pattern); // every plain file it matches; failures passed over
        ReplyText(connection, TCommand("AK"));
        return true;
    }
    auto path = m_paths.Resolve(fields[0], TQuarlinPaths::TKind::Entry);
    ReplyText(connection, path && Platform::DeleteFile(*path) ? TCommand("AK") : TCommand("RJ"));
    return true;
}

bool TQuarlinPlugin::Rename(IConnection* connection, std::string_view data)
{
    std::wstring from;
    std::wstring to;
    // A rename onto the same name, compared without regard to case, is refused.
    bool ok = ResolvePair(data, from, to) && !Platform::EqualsNoCase(from, to);
    if (ok) {
        // Moved over the old target in one step: never a moment without
        // either file.
        auto status = Platform::GetFileStatus(from);
        ok = status && !status->IsDirectory() && MakeParentFolders(to)
            && Platform::MoveFile(from, to, Platform::MoveMode::ReplaceFile);
    }
    if (ok) {
        const TSessionPtr session = FindOrAddSession(connection);
        TSessionLock lock(*session);
        // A successful rename sets Done, which IsBusy then reports as 1.
        session->Done = true;
    }
    ReplyText(connection, ok ? TCommand("AK") : TCommand("RJ"));
    return true;
}

} // namespace VekAgent
