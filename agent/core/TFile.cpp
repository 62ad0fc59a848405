#include "core/TFile.h"

#include "platform/ReplaceFile.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace VekAgent {

namespace {

struct OpenRules {
    Platform::FileAccess Access;
    Platform::FileShare Share;
    Platform::FileDisposition Disposition;
};

bool RulesOfMode(int mode, OpenRules& rules)
{
    using Platform::FileAccess;
    using Platform::FileDisposition;
    using Platform::FileShare;
    switch (mode) {
    case TFile::kModeRead:
        rules = {FileAccess::Read, FileShare::Read | FileShare::Write, FileDisposition::OpenExisting};
        return true;
    case TFile::kModeReadWrite:
        rules = {FileAccess::ReadWrite, FileShare::Read, FileDisposition::OpenAlways};
        return true;
    case TFile::kModeCreate:
        rules = {FileAccess::ReadWrite, FileShare::Read, FileDisposition::CreateAlways};
        return true;
    default:
        return false;
    }
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

TFile::~TFile()
{
    Close();
}

bool TFile::Open(std::wstring_view name, int mode)
{
    OpenRules rules{};
    if (!RulesOfMode(mode, rules))
        return false;
    Close();
    auto opened = Platform::File::Open(name, rules.Access, rules.Share, rules.Disposition);
    if (!opened)
        return false;
    m_file = std::move(*opened);
    m_mode = mode;
    return true;
}

void TFile::Close()
{
    if (m_file.IsOpen())
        (void)m_file.Close();
}

uint32_t TFile::Read(void* buffer, uint32_t count)
{
    auto read = m_file.Read(buffer, count);
    return read ? *read : 0;
}

uint32_t TFile::Write(const void* buffer, uint32_t count)
{
    return m_file.Write(buffer, count) ? count : 0;
}

int64_t TFile::SeekToEnd()
{
    auto position = m_file.Seek(0, Platform::SeekOrigin::End);
    return position ? static_cast<int64_t>(*position) : -1;
}

int64_t TFile::Seek(int64_t offset)
{
    auto position = m_file.Seek(offset, Platform::SeekOrigin::Current);
    return position ? static_cast<int64_t>(*position) : -1;
}

bool TFile::Truncate()
{
    auto position = m_file.Seek(0, Platform::SeekOrigin::Current);
    return position && m_file.SetLength(*position).Ok();
}

// The rest of the file goes to a temporary file that is renamed over this
// one: rewriting the file in place would leave it half moved when a write
// failed or the program died on the way.
bool TFile::RemoveHead(int64_t count)
{
    if (!m_file.IsOpen() || count < 0)
        return false;
    OpenRules rules{};
    if (!RulesOfMode(m_mode, rules) || rules.Access == Platform::FileAccess::Read)
        return false; // a file opened for reading only is not changed
    const std::filesystem::path target = m_file.GetHostPath();
    auto position = m_file.Seek(0, Platform::SeekOrigin::Current);
    if (!position)
        return false;
    const uint64_t before = *position;

    auto replacement = Platform::FileReplacement::Begin(target);
    if (!replacement)
        return false;
    Platform::File& output = replacement->GetFile();
    bool copied = m_file.Seek(count, Platform::SeekOrigin::Begin).Ok();
    std::array<char, 4096> block{};
    while (copied) {
        auto read = m_file.Read(block.data(), static_cast<uint32_t>(block.size()));
        if (!read) {
            copied = false;
        } else if (*read == 0) {
            break;
        } else {
            copied = output.Write(block.data(), *read).Ok();
        }
    }
    if (!copied) {
        (void)m_file.Seek(static_cast<int64_t>(before), Platform::SeekOrigin::Begin);
        return false;
    }

    // Our own open would count as a sharer of the file: close it, replace the
    // file while no other open of this process holds it, and open it again.
    m_file.Abort();
    Platform::ReplaceOptions options;
    options.Guard = Platform::ReplaceGuard::ExclusiveAccess;
    const Platform::Status replaced = replacement->Commit(options);
    auto reopened = Platform::File::OpenHost(target, rules.Access, rules.Share,
                                             Platform::FileDisposition::OpenExisting);
    if (!reopened)
        return false; // the content is right, but the file stays closed
    m_file = std::move(*reopened);
    if (!replaced) {
        (void)m_file.Seek(static_cast<int64_t>(before), Platform::SeekOrigin::Begin);
        return false;
    }
    return SeekToEnd() >= 0;
}

char* TFile::ReadLine(char* buffer, size_t size)
{
    if (size == 0 || buffer == nullptr)
        return nullptr;
    std::array<char, kLineBlockSize> block{};
    const uint32_t read = Read(block.data(), static_cast<uint32_t>(block.size()));
    // The caller's size bounds the copy; a longer line stays for the next call.
    const size_t limit = std::min<size_t>(read, size - 1);
    size_t copied = 0;
    while (copied < limit && !IsLineEnd(block[copied])) {
        buffer[copied] = block[copied];
        ++copied;
    }
    buffer[copied] = '\0';
    size_t consumed = copied;
    while (consumed < read && IsLineEnd(block[consumed]))
        ++consumed;
    if (consumed < read)
        (void)Seek(-static_cast<int64_t>(read - consumed));
    return copied > 0 ? buffer : nullptr;
}

int TFile::WriteLine(std::string_view text)
{
    if (text.empty())
        return -1;
    (void)SeekToEnd();
    // Blocks of 512 bytes; the line end follows the last character, in the
    // next block when the last one is full.
    std::array<char, kLineBlockSize> block{};
    size_t next = 0;
    bool lineEndWritten = false;
    while (!lineEndWritten) {
        const size_t take = std::min(block.size(), text.size() - next);
        std::copy_n(text.data() + next, take, block.data());
        next += take;
        size_t length = take;
        if (next == text.size() && block.size() - length >= 2) {
            block[length++] = '\r';
            block[length++] = '\n';
            lineEndWritten = true;
        }
        if (Write(block.data(), static_cast<uint32_t>(length)) != length)
            return -1;
    }
    return 0;
}

int TFile::Printf(const char* format, ...)
{
    (void)SeekToEnd();
    std::array<char, kPrintfBufferSize> text{};
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<size_t>(length) >= text.size())
        return -1; // cut at the buffer's end: nothing is written
    if (length > 0 && Write(text.data(), static_cast<uint32_t>(length)) == 0)
        return -1;
    return length;
}

} // namespace VekAgent
