// The runtime's one log: tagged text lines from every thread, written out by
// the logger's own thread to four rotating files and served live to one
// remote log reader over TCP.
//
// Writers (interpreter, user-interface and communication threads) never wait
// on a file or a socket: a line is one formatted print into a preallocated
// 32 KiB fill buffer under a lock. Every 25 ms (sooner once more than 16 KiB
// wait) the logger thread swaps the fill buffer with the flush buffer and
// writes the flush buffer out: to "\My Documents\Vek.log\VekClient001.log"
// while file logging is on (bit 0 of the mode word), and to the connected
// reader. A line that cannot be stored is counted, never waited for; the count
// follows that buffer's data as a "Buffer Overrun" note.
//
// Line:      "%010d\t%3s\t" (tick count, tag), the text, CR LF.
// Lost:      "...\r\nWarning: Buffer Overrun (%d lines missing from log)\r\n".
// New file:  "%010d VER %04d%02d%02d%02d%02d%02d%03d: \r\n", version, CR LF.
// Files:     VekClient001.log (current) to VekClient004.log (oldest); at 65536
//            bytes 003 -> 004, 002 -> 003, 001 -> 002 and a new 001 starts.
//
// The listener (CVekLoggerListener.cpp) runs on a thread of its own, which
// the logger thread starts and joins: it accepts a reader (OPEN, or CHAP: an
// HMAC-SHA1 proof of the password over a random challenge), greets it with
// the header lines, reads its one-byte commands (toggle the V, R, E, C trace
// flags, "H" header again, "1"/"2" short or long code trace) and sends it
// what the write-outs queued for it. The files never wait for a reader: a
// write-out queues a copy of its buffer for the reader, at most
// kMaxReaderQueueBytes in all; a buffer that does not fit is dropped for the
// reader alone, its lines counted (GetReaderLostLineTotal) and noted to the
// reader as a "Buffer Overrun" before the next buffer it gets. Its settings
// live in section "LOG" of "<RNT>\device.ini".
//
// Threads and locks:
// - m_bufferLock guards the fill buffer and the swap (writers hold it for one
//   print; waits are bounded at 1000 ms).
// - m_writeOutLock makes each write-out (swap, files, reader queue) whole and
//   keeps them in order, whether the logger thread, ResetBuffer or Stop runs
//   it.
// - m_queueLock guards the reader's queue and whether a reader is let in.
// - m_clientLock guards which sockets are current, so Stop can cancel a send
//   that a stalled reader blocks; only the listener thread uses them.
//
// Owned by the application object from start-up to exit; the destructor
// stops the thread. Not for the error-message log (CVekMessageLog), which
// writes synchronously.
#pragma once

#include "foundation/CVekThread.h"
#include "foundation/IRuntimeLogger.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPathAliases;

namespace Platform {
class Socket;
}

class CVekLogger : public CVekThread, public IRuntimeLogger {
public:
    // Mode word bits.
    static constexpr uint32_t kModeWriteFiles = 0x1;
    static constexpr uint32_t kModeListenerClient = 0x8;

    static constexpr uint16_t kDefaultListenerPort = 27015;
    static constexpr char kDefaultPassword[] = ":] ZRK=BOW :[";
    static constexpr size_t kMaxPasswordLength = 64;
    static constexpr uint16_t kDefaultLevelThreshold = 225;

    static constexpr uint32_t kBufferSize = 32768;      // bytes; the last is never filled
    static constexpr uint32_t kWakeThreshold = 16384;   // bytes waiting that wake the thread
    static constexpr uint32_t kPassIntervalMs = 25;
    static constexpr uint32_t kLockTimeoutMs = 1000;
    static constexpr uint32_t kMaxFileSize = 65536;
    static constexpr uint32_t kFileCount = 4;
    static constexpr uint32_t kSendPieceSize = 8192;
    static constexpr size_t kMaxReaderQueueBytes = 256 * 1024;

    enum class Authentication : uint32_t { Open = 0, Chap = 1 };
    enum class CodeTraceFormat : uint32_t { Short = 1, Long = 2 };

    // Creates the log folder and builds the file path; the thread starts
    // separately (Start, after LoadSettings).
    CVekLogger();
    // Stop.
    ~CVekLogger() override;

    // Where "<RNT>\device.ini" is resolved. Without a table (the logger is
    // built before the interpreter that owns it) the runtime folder of the
    // base folder stands for <RNT>, as the default aliases define it.
    void SetPathAliases(const TPathAliases* aliases) { m_aliases = aliases; }
    [[nodiscard]] std::wstring GetSettingsPath() const;

    // Reads section "LOG" of device.ini; a missing or empty file keeps every
    // default. Called once before Start.
    void LoadSettings();

    // --- Writing lines (any thread) -----------------------------------------
    void LogV(const char* tag, const char* format, va_list args) override;
    // LogV when the logger is active.
    void Log(const char* tag, const char* format, ...);
    // LogV when active and level is not above the level threshold.
    void LogLevel(uint32_t level, const char* tag, const char* format, ...);
    // A "COD" line of an executed source line while the C flag is on: the
    // caller's number, the program name, the line number, then the mnemonic
    // (its first three bytes, SHORT format) or the whole line (LONG).
    void LogSourceLine(int32_t number, const char* programName, int32_t lineNumber,
                       const char* text, size_t length);
    // A "VAR" line of a variable's value bytes while the V flag is on, bytes
    // below 0x20 and "\" escaped as "\XX". The interpreter does not call it
    // for a protected program.
    void LogHexDump(const char* name, const void* value, size_t length);

    // Writes out everything held now in the caller's thread (after the write-
    // out running elsewhere, if any). False when the locks cannot be had
    // within 1000 ms.
    bool ResetBuffer();

    // Writes out what is held, switches the logger off and ends the thread.
    // Idempotent; the destructor calls it.
    void Stop();

    // --- Mode, level, texts --------------------------------------------------
    [[nodiscard]] uint32_t GetMode() const { return m_mode.load(); }
    void SetModeBits(uint32_t bits) { m_mode.fetch_or(bits); }
    void ClearModeBits(uint32_t bits) { m_mode.fetch_and(~bits); }
    // Any of the low 16 bits set.
    [[nodiscard]] bool IsActive() const { return (m_mode.load() & 0xFFFF) != 0; }

    [[nodiscard]] uint16_t GetLevelThreshold() const { return m_levelThreshold.load(); }
    void SetLevelThreshold(uint16_t level) { m_levelThreshold = level; }

    // Keeps a copy for the head line of each new file; null changes nothing.
    virtual void SetVersionText(const char* text);
    // Replace the record whose name matches without regard to case, or append.
    void SetComponentVersion(std::wstring_view component, std::wstring_view file,
                             std::wstring_view version);
    void SetInfo(std::wstring_view name, std::wstring_view value);
    void SetInfoA(std::wstring_view name, std::string_view value);

    // --- Listener settings ---------------------------------------------------
    [[nodiscard]] uint16_t GetListenerPort() const { return m_listenerPort.load(); }
    // The port actually listened on; 0 while there is no listener.
    [[nodiscard]] uint16_t GetListeningPort() const { return m_listeningPort.load(); }
    [[nodiscard]] Authentication GetAuthentication() const { return m_authentication.load(); }
    [[nodiscard]] std::string GetPassword() const;
    [[nodiscard]] CodeTraceFormat GetCodeTraceFormat() const { return m_codeFormat.load(); }
    // 'V', 'R', 'E' or 'C' (any case); false for other letters.
    [[nodiscard]] bool GetTraceFlag(char letter) const;

    // Restarts a running thread on a new port; with save, writes "Listener"
    // to device.ini. True.
    bool SaveListenerSettings(uint16_t port, bool save);
    // False for CHAP with a password of more than 64 characters (nothing
    // changes); otherwise restarts a running thread when the mode or the CHAP
    // password changes and, with save, edits device.ini. True.
    bool SaveAuthenticationSettings(Authentication mode, std::wstring_view password, bool save);

    // Lines lost since construction (each counted once, when its buffer is
    // written out); for tests and benchmarks.
    [[nodiscard]] uint64_t GetLostLineTotal() const { return m_lostTotal.load(); }
    // Lines the reader missed because it did not keep up (the files have
    // them).
    [[nodiscard]] uint64_t GetReaderLostLineTotal() const { return m_readerLostTotal.load(); }
    [[nodiscard]] const std::wstring& GetLogFilePath() const { return m_logFilePath; }

protected:
    // The thread body: listener, wait, write-out, every 25 ms until stopped.
    uint32_t Run() override;

private:
    struct TLogComponent {
        std::wstring Component;
        std::string File;
        std::string Version;
    };
    struct TLogInfo {
        std::wstring Name;
        std::string Value;
    };
    // --- Writers (CVekLogger.cpp) ---
    // Counts the line as lost when the fill buffer already lost one; true then.
    bool CountIfAlreadyLosing();
    // Writes the line head at the write position: its length, or 0 when it
    // does not fit (the line is then counted lost).
    size_t PutHead(const char* tag);
    // Wakes the thread once the fill buffer is half full, then lets it run.
    void AfterAppend(std::unique_lock<std::timed_mutex>& lock);
    // The writer's bounded hold on the fill buffer; false counts the line lost.
    bool LockFill(std::unique_lock<std::timed_mutex>& lock);

    // --- Write-out (CVekLogger.cpp) ---
    // then, when given, runs at the end under the write-out lock.
    bool WriteOut(uint32_t timeoutMs, const std::function<void()>& then = nullptr);
    void WriteFiles();
    void Rotate();
    [[nodiscard]] std::wstring NumberedFilePath(uint32_t number) const;
    [[nodiscard]] std::string LostLinesNote(uint32_t missing) const;
    void WakeToStop();
    void StopThread(uint32_t timeoutMs);
    void RestartThread();

    // --- Listener (CVekLoggerListener.cpp) ---
    // The listener thread's body: until the stop flag, serve one reader.
    uint32_t RunListener();
    bool OpenListener();
    void CloseSockets();
    void AcceptReader();
    bool Authenticate(Platform::Socket& socket);
    void ReadCommand();
    // Sends what is queued; false when the reader was dropped.
    bool SendQueued();
    void DropReader();
    // Empties the reader's queue; a connected reader gets the header first.
    void ResetReaderQueue(bool connected);
    // The header lines, queued ahead of anything queued later.
    void QueueSessionHeader();
    void QueueSessionHeaderLocked();
    // The write-out's copy of the flush buffer for the reader (logger side).
    void QueueForReader();
    void PushLocked(std::string text);

    const TPathAliases* m_aliases = nullptr;

    std::mutex m_listsLock; // guards the two lists and the version text
    std::vector<TLogComponent> m_components;
    std::vector<TLogInfo> m_infos;
    std::optional<std::string> m_versionText;

    std::atomic<uint32_t> m_mode{0};
    std::atomic<uint16_t> m_levelThreshold{kDefaultLevelThreshold};
    std::atomic<uint16_t> m_listenerPort{kDefaultListenerPort};
    std::atomic<uint16_t> m_listeningPort{0};
    std::atomic<Authentication> m_authentication{Authentication::Chap};
    mutable std::mutex m_passwordLock;
    std::string m_password = kDefaultPassword; // guarded by m_passwordLock
    std::atomic<CodeTraceFormat> m_codeFormat{CodeTraceFormat::Short};
    // 'V', 'R', 'E', 'C'
    std::atomic<bool> m_traceFlags[4] = {true, false, true, true};

    std::wstring m_logFolder;
    std::wstring m_logFilePath;
    size_t m_numberPosition = 0;

    // Fill buffer: guarded by m_bufferLock, except the missing count, which a
    // writer may raise without the lock once the buffer is losing lines.
    std::timed_mutex m_bufferLock;
    std::unique_ptr<char[]> m_buffers[2];
    char* m_fillStart = nullptr;
    char* m_fillPosition = nullptr;
    char* m_fillEnd = nullptr;
    std::atomic<uint32_t> m_fillMissing{0};
    // Flush buffer: used by the write-out under m_writeOutLock.
    char* m_flushStart = nullptr;
    char* m_flushEnd = nullptr;
    uint32_t m_flushMissing = 0;
    std::atomic<uint64_t> m_lostTotal{0};

    std::recursive_timed_mutex m_writeOutLock;
    bool m_newFile = true; // guarded by m_writeOutLock

    std::mutex m_queueLock;
    std::deque<std::string> m_readerQueue; // guarded by m_queueLock
    size_t m_queuedBytes = 0;              // guarded by m_queueLock
    uint32_t m_readerMissing = 0;          // guarded by m_queueLock; lines not yet noted
    bool m_readerConnected = false;        // guarded by m_queueLock
    std::atomic<uint64_t> m_readerLostTotal{0};

    std::mutex m_clientLock; // guards which sockets are current (not their use)
    std::unique_ptr<Platform::Socket> m_listenSocket; // the listener thread's
    std::unique_ptr<Platform::Socket> m_client;       // the listener thread's

    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_stopped{false};
    Platform::Event m_wake{Platform::ResetMode::Manual};
};
