// The logger's buffers, writers, write-out, files and lifecycle. The listener
// is in CVekLoggerListener.cpp, the device.ini settings in
// CVekLoggerSettings.cpp.
//
// Map:
//   1. Construction and texts
//   2. Writers: LogV, Log, LogLevel, LogSourceLine, LogHexDump
//   3. Write-out: the swap, the files, rotation
//   4. Thread and lifecycle: Run, Stop, restart
#include "foundation/CVekLogger.h"

#include "foundation/FileUtilities.h"
#include "foundation/LogLineFormat.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Thread.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr wchar_t kLogFolder[] = L"\\My Documents\\Vek.log\\";
constexpr wchar_t kFilePrefix[] = L"VekClient";
constexpr wchar_t kFileExtension[] = L".log";

int32_t TickCount()
{
    return static_cast<int32_t>(Platform::GetTickCount());
}

// Log files are best effort: a failed write loses that buffer for the file,
// never the runtime.
void IgnoreStatus(const Platform::Status&) {}

// Takes the lock within timeoutMs. Against the system clock on purpose: that
// timed wait is the one thread checkers understand (the steady-clock form of
// the C library is invisible to them and makes every later use look racy).
template <typename Mutex>
bool LockWithin(std::unique_lock<Mutex>& lock, uint32_t timeoutMs)
{
    return lock.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    return Platform::EqualsNoCase(a, b);
}

} // namespace

// --- 1. Construction and texts ------------------------------------------------

CVekLogger::CVekLogger()
    : m_logFolder(kLogFolder)
{
    m_logFilePath = m_logFolder + kFilePrefix;
    m_numberPosition = m_logFilePath.size();
    m_logFilePath += L"001";
    m_logFilePath += kFileExtension;
    // A folder that cannot be made only means that no file can be opened.
    static_cast<void>(CreateDirectoryPath(m_logFolder));

    // Left unfilled: only what a line writes is read back, and a page of a
    // buffer is touched (a page fault on fresh memory) only once a line
    // reaches it; most runs log nothing.
    m_buffers[0] = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_buffers[1] = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_fillStart = m_buffers[0].get();
    m_fillPosition = m_fillStart;
    m_fillEnd = m_fillStart + kBufferSize - 1;
    m_flushStart = m_buffers[1].get();
    m_flushEnd = m_flushStart;
}

CVekLogger::~CVekLogger()
{
    Stop();
}

void CVekLogger::SetVersionText(const char* text)
{
    if (text == nullptr)
        return;
    std::lock_guard guard(m_listsLock);
    m_versionText = text;
}

void CVekLogger::SetComponentVersion(std::wstring_view component, std::wstring_view file,
                                     std::wstring_view version)
{
    std::lock_guard guard(m_listsLock);
    for (TLogComponent& record : m_components) {
        if (EqualsNoCase(record.Component, component)) {
            record.File = Platform::WideToAnsi(file);
            record.Version = Platform::WideToAnsi(version);
            return;
        }
    }
    m_components.push_back(
        {std::wstring(component), Platform::WideToAnsi(file), Platform::WideToAnsi(version)});
}

void CVekLogger::SetInfo(std::wstring_view name, std::wstring_view value)
{
    SetInfoA(name, Platform::WideToAnsi(value));
}

void CVekLogger::SetInfoA(std::wstring_view name, std::string_view value)
{
    std::lock_guard guard(m_listsLock);
    for (TLogInfo& record : m_infos) {
        if (EqualsNoCase(record.Name, name)) {
            record.Value = value;
            return;
        }
    }
    m_infos.push_back({std::wstring(name), std::string(value)});
}

std::string CVekLogger::GetPassword() const
{
    std::lock_guard guard(m_passwordLock);
    return m_password;
}

bool CVekLogger::GetTraceFlag(char letter) const
{
    switch (letter) {
    case 'V': case 'v': return m_traceFlags[0];
    case 'R': case 'r': return m_traceFlags[1];
    case 'E': case 'e': return m_traceFlags[2];
    case 'C': case 'c': return m_traceFlags[3];
    default: return false;
    }
}

// --- 2. Writers ---------------------------------------------------------------
//
// Every writer follows one rule: once a line of the fill buffer is lost, every
// later line of that buffer is counted lost too, so the gap stays in one place
// and the note written after the buffer's data tells how big it is.

bool CVekLogger::CountIfAlreadyLosing()
{
    // Without the lock: a swap that resets the count in between makes the
    // exchange fail and the writer go on to store its line in the new buffer.
    uint32_t missing = m_fillMissing.load();
    while (missing != 0) {
        if (m_fillMissing.compare_exchange_weak(missing, missing + 1))
            return true;
    }
    return false;
}

bool CVekLogger::LockFill(std::unique_lock<std::timed_mutex>& lock)
{
    if (!LockWithin(lock, kLockTimeoutMs)) {
        m_fillMissing.fetch_add(1);
        return false;
    }
    if (m_fillMissing.load() != 0) { // lost while this writer waited
        m_fillMissing.fetch_add(1);
        return false;
    }
    return true;
}

size_t CVekLogger::PutHead(const char* tag)
{
    const size_t room = static_cast<size_t>(m_fillEnd - m_fillPosition);
    // The terminator may land on the last byte, which never holds data.
    const int length = std::snprintf(m_fillPosition, room + 1, "%010d\t%3s\t", TickCount(),
                                     tag != nullptr ? tag : "");
    if (length < 0 || static_cast<size_t>(length) > room) {
        m_fillMissing.fetch_add(1);
        return 0;
    }
    return static_cast<size_t>(length);
}

void CVekLogger::AfterAppend(std::unique_lock<std::timed_mutex>& lock)
{
    const bool wake = m_fillPosition - m_fillStart > static_cast<ptrdiff_t>(kWakeThreshold);
    if (wake)
        m_wake.Set();
    lock.unlock();
    if (wake)
        std::this_thread::yield(); // let the logger thread take the buffer
}

void CVekLogger::LogV(const char* tag, const char* format, va_list args)
{
    if (!IsActive() || CountIfAlreadyLosing())
        return;
    std::unique_lock lock(m_bufferLock, std::defer_lock);
    if (!LockFill(lock))
        return;
    const size_t head = PutHead(tag);
    if (head != 0) {
        char* text = m_fillPosition + head;
        const size_t room = static_cast<size_t>(m_fillEnd - text);
        const int length = FormatLogText(text, room + 1, format != nullptr ? format : "", args);
        if (length >= 0 && static_cast<size_t>(length) + 2 <= room) {
            text[length] = '\r';
            text[length + 1] = '\n';
            m_fillPosition = text + length + 2;
        } else {
            // The head stays as the buffer's last bytes; the note's "...\r\n"
            // ends that cut line.
            m_fillPosition = text;
            m_fillMissing.fetch_add(1);
        }
    }
    AfterAppend(lock);
}

void CVekLogger::Log(const char* tag, const char* format, ...)
{
    if (!IsActive())
        return;
    va_list args;
    va_start(args, format);
    LogV(tag, format, args);
    va_end(args);
}

void CVekLogger::LogLevel(uint32_t level, const char* tag, const char* format, ...)
{
    if (!IsActive() || level > m_levelThreshold.load())
        return;
    va_list args;
    va_start(args, format);
    LogV(tag, format, args);
    va_end(args);
}

void CVekLogger::LogSourceLine(int32_t number, const char* programName, int32_t lineNumber,
                               const char* text, size_t length)
{
    if (!IsActive() || !GetTraceFlag('C') || CountIfAlreadyLosing())
        return;
    if (text == nullptr)
        length = 0;
    std::unique_lock lock(m_bufferLock, std::defer_lock);
    if (!LockFill(lock))
        return;
    const size_t head = PutHead("COD");
    if (head != 0) {
        char* body = m_fillPosition + head;
        const size_t room = static_cast<size_t>(m_fillEnd - body);
        const int prefix = std::snprintf(body, room + 1, "%d\t%s\t%d\t", number,
                                         programName != nullptr ? programName : "", lineNumber);
        // The room test counts the whole source line even when only the
        // mnemonic is copied, so a line never fits in one format only.
        if (prefix >= 0 && static_cast<size_t>(prefix) + length + 2 <= room) {
            const size_t copied = m_codeFormat.load() == CodeTraceFormat::Long
                ? length
                : std::min<size_t>(length, 3);
            char* end = body + prefix;
            if (copied != 0)
                std::memcpy(end, text, copied);
            end += copied;
            end[0] = '\r';
            end[1] = '\n';
            m_fillPosition = end + 2;
        } else {
            m_fillPosition = body;
            m_fillMissing.fetch_add(1);
        }
    }
    AfterAppend(lock);
}

void CVekLogger::LogHexDump(const char* name, const void* value, size_t length)
{
    if (!IsActive() || !GetTraceFlag('V') || CountIfAlreadyLosing())
        return;
    if (value == nullptr)
        length = 0;
    std::unique_lock lock(m_bufferLock, std::defer_lock);
    if (!LockFill(lock))
        return;
    const size_t head = PutHead("VAR");
    if (head != 0) {
        char* body = m_fillPosition + head;
        const size_t room = static_cast<size_t>(m_fillEnd - body);
        const int prefix = std::snprintf(body, room + 1, "%s\t", name != nullptr ? name : "");
        bool lost = prefix < 0 || static_cast<size_t>(prefix) > room;
        char* out = lost ? body : body + prefix;
        const auto* bytes = static_cast<const unsigned char*>(value);
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (size_t i = 0; i < length && !lost; ++i) {
            const unsigned char byte = bytes[i];
            if (byte < 0x20 || byte == '\\') {
                if (m_fillEnd - out < 3) {
                    lost = true;
                    break;
                }
                out[0] = '\\';
                out[1] = kHex[byte >> 4];
                out[2] = kHex[byte & 0xF];
                out += 3;
            } else {
                if (out >= m_fillEnd) {
                    lost = true;
                    break;
                }
                *out++ = static_cast<char>(byte);
            }
        }
        if (!lost && m_fillEnd - out >= 2) {
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
        } else {
            lost = true; // the value stays cut; the note's "...\r\n" ends it
        }
        m_fillPosition = out;
        if (lost)
            m_fillMissing.fetch_add(1);
    }
    AfterAppend(lock);
}

// --- 3. Write-out ---------------------------------------------------------------

bool CVekLogger::ResetBuffer()
{
    return WriteOut(kLockTimeoutMs);
}

bool CVekLogger::WriteOut(uint32_t timeoutMs, const std::function<void()>& then)
{
    // One write-out at a time, in the order the buffers were taken: the logger
    // thread, ResetBuffer callers and Stop all come through here.
    std::unique_lock outLock(m_writeOutLock, std::defer_lock);
    if (!LockWithin(outLock, timeoutMs))
        return false;
    {
        std::unique_lock lock(m_bufferLock, std::defer_lock);
        if (!LockWithin(lock, timeoutMs))
            return false;
        char* taken = m_fillStart;
        m_flushStart = taken;
        m_flushEnd = m_fillPosition;
        m_flushMissing = m_fillMissing.exchange(0);
        m_fillStart = taken == m_buffers[0].get() ? m_buffers[1].get() : m_buffers[0].get();
        m_fillPosition = m_fillStart;
        m_fillEnd = m_fillStart + kBufferSize - 1;
        // Never the wake-up of a stop: a write-out on another thread (the
        // listener's) may run while the logger thread is told to stop.
        if (!m_stopFlag.load())
            m_wake.Reset();
    }
    m_lostTotal.fetch_add(m_flushMissing);
    WriteFiles();
    QueueForReader();
    if (then)
        then();
    return true;
}

std::string CVekLogger::LostLinesNote(uint32_t missing) const
{
    char note[96];
    const int length = std::snprintf(note, sizeof note,
        "...\r\nWarning: Buffer Overrun (%d lines missing from log)\r\n", static_cast<int>(missing));
    return std::string(note, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring CVekLogger::NumberedFilePath(uint32_t number) const
{
    wchar_t digits[4];
    std::swprintf(digits, 4, L"%03u", number);
    std::wstring path = m_logFilePath;
    path.replace(m_numberPosition, 3, digits);
    return path;
}

void CVekLogger::WriteFiles()
{
    // A buffer that lost every line still reports the loss.
    if ((m_mode.load() & kModeWriteFiles) == 0 || (m_flushEnd == m_flushStart && m_flushMissing == 0))
        return;
    Platform::Result<Platform::File> opened = Platform::File::Open(m_logFilePath,
        Platform::FileAccess::Write, Platform::FileShare::Read, Platform::FileDisposition::OpenAlways);
    if (!opened)
        return; // this buffer is lost for the file; the reader still gets it
    Platform::File& file = opened.Value();
    if (!file.Seek(0, Platform::SeekOrigin::End)) {
        file.Abort();
        return;
    }
    if (m_newFile) {
        std::optional<std::string> version;
        {
            std::lock_guard guard(m_listsLock);
            version = m_versionText;
        }
        if (version) {
            QueueSessionHeader();
            const Platform::LocalTime now = Platform::GetLocalTime();
            char head[80];
            const int length = std::snprintf(head, sizeof head,
                "%010d VER %04d%02d%02d%02d%02d%02d%03d: \r\n", TickCount(), now.Year, now.Month,
                now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds);
            std::string lines(head, static_cast<size_t>(length));
            lines += *version;
            lines += "\r\n";
            IgnoreStatus(file.Write(lines.data(), static_cast<uint32_t>(lines.size())));
            m_newFile = false;
        }
    }
    if (m_flushEnd != m_flushStart)
        IgnoreStatus(file.Write(m_flushStart, static_cast<uint32_t>(m_flushEnd - m_flushStart)));
    if (m_flushMissing != 0) {
        const std::string note = LostLinesNote(m_flushMissing);
        IgnoreStatus(file.Write(note.data(), static_cast<uint32_t>(note.size())));
    }
    const Platform::Result<uint64_t> size = file.GetLength();
    IgnoreStatus(file.Close());
    if (size && size.Value() >= kMaxFileSize)
        Rotate();
}

void CVekLogger::Rotate()
{
    // Errors are ignored: a file that cannot move is overwritten next time
    // round or simply stays.
    for (uint32_t n = kFileCount; n >= 2; --n) {
        IgnoreStatus(Platform::DeleteFile(NumberedFilePath(n)));
        IgnoreStatus(Platform::MoveFile(NumberedFilePath(n - 1), NumberedFilePath(n)));
    }
    m_newFile = true;
}

// --- 4. Thread and lifecycle ----------------------------------------------------

uint32_t CVekLogger::Run()
{
    // The stop flag is cleared by whoever starts the thread, never here: a
    // Stop that comes before the thread first runs must still end it.
    Platform::Result<std::unique_ptr<Platform::Thread>> listener = Platform::Thread::Create(
        [this] { return RunListener(); }, Platform::Thread::StartMode::Running);
    while (!m_stopFlag.load()) {
        static_cast<void>(m_wake.Wait(kPassIntervalMs));
        static_cast<void>(WriteOut(kLockTimeoutMs));
    }
    // The listener's pass is bounded: its sockets are cancelled, a challenge
    // waits at most a second and gives up at the stop flag.
    if (listener)
        static_cast<void>(listener.Value()->Join(Platform::kInfinite));
    return 0;
}

void CVekLogger::WakeToStop()
{
    // Under the buffer lock, so that no write-out takes the wake-up back.
    std::lock_guard lock(m_bufferLock);
    m_stopFlag = true;
    m_wake.Set();
}

void CVekLogger::StopThread(uint32_t timeoutMs)
{
    Platform::Thread* thread = GetThreadHandle();
    if (thread == nullptr || !IsRunning())
        return;
    WakeToStop();
    {
        // A reader that stopped reading must not hold the thread in a send.
        std::lock_guard guard(m_clientLock);
        if (m_client)
            m_client->Cancel();
        if (m_listenSocket)
            m_listenSocket->Cancel();
    }
    if (thread->Join(timeoutMs) != Platform::WaitResult::Signaled) {
        // The thread uses the buffers until it ends, so it is never left
        // running behind a freed logger. Its pass is bounded (the listener's
        // sockets are cancelled, a challenge waits at most a second).
        static_cast<void>(thread->Join(Platform::kInfinite));
    }
}

void CVekLogger::RestartThread()
{
    const bool wasRunning = IsRunning();
    StopThread(2500);
    if (wasRunning && !m_stopped.load()) {
        m_stopFlag = false;
        static_cast<void>(Start());
    }
}

void CVekLogger::Stop()
{
    if (m_stopped.exchange(true))
        return;
    static_cast<void>(ResetBuffer());
    m_mode = 0;
    WakeToStop(); // also for a thread that is only about to start
    StopThread(10000);
}
