/*
 * Appends dated entries to a rotating set of log files in one folder. The constructor fixes the
 * path of file 001 and remembers where its three digits sit, so NumberedFilePath can put any other
 * number there. Write opens, appends to and closes file 001 under the lock for each entry. Once
 * that file reaches the size limit, Rotate moves every file up one number, and the next entry
 * starts a new 001 with the head line.
 */
#include "foundation/CVekMessageLog.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <cstdio>
#include <cwchar>

namespace {

// Entries are best effort: a failed write or rotation loses that entry only.
void IgnoreStatus(const Platform::Status&) {}

} // namespace

CVekMessageLog::CVekMessageLog(std::wstring_view folder)
    : m_folder(folder)
{
    m_logFilePath = m_folder;
    if (m_logFilePath.empty() || m_logFilePath.back() != L'\\')
        m_logFilePath += L'\\';
    m_logFilePath += L"VekError";
    // The index of the first digit; for folder "C:\Log", the path "C:\Log\VekError" is 15
    // characters, so the digits fill positions 15 to 17.
    m_numberPosition = m_logFilePath.size();
    m_logFilePath += L"001.log";
    // One level only: with its parent missing every entry finds no file and
    // is dropped.
    IgnoreStatus(Platform::CreateDirectory(m_folder));
}

void CVekMessageLog::SetHeadText(std::string_view text)
{
    std::lock_guard guard(m_lock);
    m_headText = std::string(text);
}

std::wstring CVekMessageLog::NumberedFilePath(uint32_t number) const
{
    wchar_t digits[4];
    // Room for three digits and the terminator; numbers up to kFileCount give "001" to "004".
    std::swprintf(digits, 4, L"%03u", number);
    std::wstring path = m_logFilePath;
    path.replace(m_numberPosition, 3, digits);
    return path;
}

void CVekMessageLog::Rotate()
{
    // Runs from the oldest file down, so each move targets a number already freed: delete 004,
    // move 003 to 004, then 002 to 003, then 001 to 002.
    for (uint32_t n = kFileCount; n >= 2; --n) {
        IgnoreStatus(Platform::DeleteFile(NumberedFilePath(n)));
        IgnoreStatus(Platform::MoveFile(NumberedFilePath(n - 1), NumberedFilePath(n)));
    }
    m_newFile = true;
}

void CVekMessageLog::Write(std::optional<std::wstring_view> title, std::optional<std::wstring_view> text)
{
    std::lock_guard guard(m_lock);
    Platform::Result<Platform::File> opened = Platform::File::Open(m_logFilePath,
        Platform::FileAccess::Write, Platform::FileShare::Read, Platform::FileDisposition::OpenAlways);
    if (!opened)
        return;
    Platform::File& file = opened.Value();
    if (!file.Seek(0, Platform::SeekOrigin::End)) {
        file.Abort();
        return;
    }
    const Platform::LocalTime now = Platform::GetLocalTime();
    std::string lines;
    char stamp[64];
    if (m_newFile && m_headText) {
        const int length = std::snprintf(stamp, sizeof stamp, "%012d: %04d%02d%02d%02d%02d%02d%03d: ",
            static_cast<int32_t>(Platform::GetTickCount()), now.Year, now.Month, now.Day, now.Hour,
            now.Minute, now.Second, now.Milliseconds);
        lines.assign(stamp, static_cast<size_t>(length));
        lines += *m_headText;
        lines += "\r\n";
        m_newFile = false;
    }
    const int length = std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d|", now.Year,
        now.Month, now.Day, now.Hour, now.Minute, now.Second);
    lines.append(stamp, static_cast<size_t>(length));
    if (title) {
        lines += Platform::WideToAnsi(*title);
        lines += ": ";
    }
    if (text) {
        std::string narrow = Platform::WideToAnsi(*text);
        for (char& c : narrow) {
            if (c == '\r' || c == '\n')
                c = ' ';
        }
        lines += narrow;
    }
    lines += "\r\n";
    // One write per entry, so an entry is never split by a rotation.
    IgnoreStatus(file.Write(lines.data(), static_cast<uint32_t>(lines.size())));
    const Platform::Result<uint64_t> size = file.GetLength();
    IgnoreStatus(file.Close());
    // The size is read after the write, so the entry that crosses the limit stays in the full file
    // and rotation follows it.
    if (size && size.Value() >= kMaxFileSize)
        Rotate();
}
