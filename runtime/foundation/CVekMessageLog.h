// The error-message log: a plain, permanent record of the messages shown to
// the user, one dated line per message box marked for it.
//
// File format (single-byte ANSI text, CR LF line ends), rotating over
// VekError001.log (newest) to VekError004.log (oldest) at 65536 bytes:
//   head line of each new file, when a head text exists:
//     "%012d: %04d%02d%02d%02d%02d%02d%03d: %s\r\n"  tick count, local time
//                                                    with milliseconds, head
//   each entry:
//     "%04d%02d%02d%02d%02d%02d|", then "title: " when a title is given, then
//     the text with every CR and LF turned into a blank, then CR LF
//
// Writes are synchronous and whole: any thread may write, one at a time. A log
// that cannot be written drops the entry and never stops the runtime; nothing
// here throws.
//
// Owned by the application object from start-up to exit. Not for the tagged
// trace lines of CVekLogger.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CVekMessageLog {
public:
    static constexpr uint32_t kMaxFileSize = 65536;
    static constexpr uint32_t kFileCount = 4;

    // Makes folder (one level; an existing one is fine) and the file path
    // folder\VekError001.log.
    explicit CVekMessageLog(std::wstring_view folder);
    virtual ~CVekMessageLog() = default;
    CVekMessageLog(const CVekMessageLog&) = delete;
    CVekMessageLog& operator=(const CVekMessageLog&) = delete;

    // The text that heads each new file; until one is set no head line is
    // written and the next entry still counts as a new file's first.
    void SetHeadText(std::string_view text);

    // Appends one entry; either text may be absent.
    void Write(std::optional<std::wstring_view> title, std::optional<std::wstring_view> text);

    [[nodiscard]] const std::wstring& GetLogFilePath() const { return m_logFilePath; }

private:
    [[nodiscard]] std::wstring NumberedFilePath(uint32_t number) const;
    void Rotate();

    std::wstring m_logFilePath;
    std::wstring m_folder;
    size_t m_numberPosition = 0;

    std::mutex m_lock; // serialises writes and rotations
    std::optional<std::string> m_headText; // guarded by m_lock
    bool m_newFile = true;                 // guarded by m_lock
};
