// Divisions: the journal's name and the table of open journals; the header;
// writing a journal; committing and rolling back; recovery at open.
#include "foundation/TVekDatabaseJournal.h"

#include "foundation/Checksums.h"
#include "foundation/TException.h"
#include "platform/File.h"
#include "platform/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = { 'V', 'E', 'K', 'J', 'R', 'N', 'L', '1' };
constexpr char kSuffix[] = ":vekjournal";
constexpr size_t kMaxNameInJournal = 200;
// Block of the copies into and out of a journal.
constexpr uint32_t kBlock = 64 * 1024;

std::atomic<bool> g_enabled { true };

// The journals of changes this process runs, by path.
std::mutex g_openLock;
std::set<std::string> g_open; // guarded by g_openLock

void MarkOpen(const fs::path& path, bool open)
{
    const std::lock_guard<std::mutex> guard(g_openLock);
    if (open)
        g_open.insert(path.native());
    else
        g_open.erase(path.native());
}

bool IsOpenHere(const fs::path& path)
{
    const std::lock_guard<std::mutex> guard(g_openLock);
    return g_open.count(path.native()) != 0;
}

[[noreturn]] void Fail(Platform::Error error)
{
    throw TXCeptFile::FromPlatformError(error);
}

void Check(Platform::Status status)
{
    if (!status)
        Fail(status.GetError());
}

template <typename T> T Check(Platform::Result<T> result)
{
    if (!result)
        Fail(result.GetError());
    return std::move(result.Value());
}

uint64_t InodeOf(const fs::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        Fail(Platform::ErrorFromErrno(errno));
    return static_cast<uint64_t>(status.st_ino);
}

// A new or removed name lasts through a power cut only once its folder is
// flushed.
void FlushFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(Platform::ErrorFromErrno(errno));
    const int flushed = Platform::GetFileCalls().Fsync(fd);
    const int error = errno;
    ::close(fd);
    if (flushed != 0)
        Fail(Platform::ErrorFromErrno(error));
}

// True when the journal is gone (also when it was not there).
bool RemoveJournal(const fs::path& path)
{
    return Platform::GetFileCalls().Unlink(path.c_str()) == 0 || errno == ENOENT;
}

// --- The header ---------------------------------------------------------------

struct Header {
    uint64_t Inode = 0;
    uint64_t Length = 0; // of the file before the change
    uint64_t Offset = 0; // of the saved bytes
    uint32_t Change = 0; // most bytes of length the change adds or takes
    uint32_t Crc = 0;
};

using HeaderBytes = std::array<uint8_t, TVekDatabaseJournal::kHeaderBytes>;

void Put(uint8_t* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t Get(const uint8_t* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(at[i]) << (8 * i);
    return value;
}

// The header's bytes; the CRC field as the header says.
HeaderBytes Encode(const Header& header)
{
    HeaderBytes bytes {};
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    Put(bytes.data() + 8, header.Inode, 8);
    Put(bytes.data() + 16, header.Length, 8);
    Put(bytes.data() + 24, header.Offset, 8);
    Put(bytes.data() + 32, header.Change, 4);
    Put(bytes.data() + 36, header.Crc, 4);
    return bytes;
}

// The CRC register over the covered part of the header (bytes 0 to 35).
uint32_t StartCrc(const HeaderBytes& bytes)
{
    return Crc32(bytes.data(), 36, 0xFFFFFFFFu, 1);
}

// --- Writing back --------------------------------------------------------------

// Reads a journal whole and, when it checks out as one of this file, writes
// its bytes back into the file and cuts the file to its old length.
TVekDatabaseJournal::Recovery Apply(const fs::path& path, Platform::File& file)
{
    using Recovery = TVekDatabaseJournal::Recovery;
    Platform::Result<Platform::File> opened = Platform::File::OpenHost(
        path, Platform::FileAccess::Read, Platform::FileShare::Read, Platform::FileDisposition::OpenExisting);
    if (!opened) {
        if (opened.GetError() == Platform::Error::FileNotFound)
            return Recovery::None;
        Fail(opened.GetError());
    }
    Platform::File& journal = opened.Value();
    auto discard = [&] {
        journal.Abort();
        (void)RemoveJournal(path);
        return Recovery::Discarded;
    };

    HeaderBytes bytes {};
    Platform::Result<uint32_t> got = journal.Read(bytes.data(), TVekDatabaseJournal::kHeaderBytes);
    if (!got || *got != TVekDatabaseJournal::kHeaderBytes
        || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return discard();
    Header header;
    header.Inode = Get(bytes.data() + 8, 8);
    header.Length = Get(bytes.data() + 16, 8);
    header.Offset = Get(bytes.data() + 24, 8);
    header.Change = static_cast<uint32_t>(Get(bytes.data() + 32, 4));
    header.Crc = static_cast<uint32_t>(Get(bytes.data() + 36, 4));
    Platform::Result<uint64_t> journalLength = journal.GetLength();
    Platform::Result<uint64_t> fileLength = file.GetLength();
    if (!journalLength || !fileLength)
        Fail(!journalLength ? journalLength.GetError() : fileLength.GetError());
    const uint64_t now = *fileLength;
    const uint64_t saved = header.Length - header.Offset;
    if (header.Offset > header.Length || header.Length > UINT32_MAX
        || *journalLength != TVekDatabaseJournal::kHeaderBytes + saved)
        return discard(); // cut short while written
    if (header.Inode != InodeOf(file.GetHostPath())
        || (now > header.Length ? now - header.Length : header.Length - now) > header.Change)
        return discard(); // another file's, or this one changed by someone else since

    std::vector<uint8_t> block(kBlock);
    uint32_t crc = StartCrc(bytes);
    for (uint64_t done = 0; done < saved;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBlock, saved - done));
        got = journal.Read(block.data(), want);
        if (!got || *got != want)
            return discard();
        crc = Crc32(block.data(), want, crc, 1);
        done += want;
    }
    if (~crc != header.Crc)
        return discard();

    Check(journal.Seek(TVekDatabaseJournal::kHeaderBytes, Platform::SeekOrigin::Begin));
    Check(file.Seek(static_cast<int64_t>(header.Offset), Platform::SeekOrigin::Begin));
    for (uint64_t done = 0; done < saved;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBlock, saved - done));
        got = journal.Read(block.data(), want);
        if (!got || *got != want)
            Fail(got ? Platform::Error::ReadFault : got.GetError()); // it read whole just now
        Check(file.Write(block.data(), want));
        done += want;
    }
    Check(file.SetLength(header.Length));
    Check(file.Flush());
    journal.Abort();
    if (!RemoveJournal(path))
        Fail(Platform::ErrorFromErrno(errno));
    return Recovery::RolledBack;
}

} // namespace

// --- The journal's name and the table of open journals ---------------------------

fs::path TVekDatabaseJournal::PathOf(const fs::path& dataFile)
{
    std::string name = dataFile.filename().string();
    if (name.size() > kMaxNameInJournal) {
        char crc[16];
        std::snprintf(
            crc, sizeof crc, "~%08X", Crc32(name.data(), static_cast<uint32_t>(name.size()), 0xFFFFFFFFu, 0));
        name.resize(kMaxNameInJournal);
        name += crc;
    }
    name += kSuffix;
    return dataFile.parent_path() / name;
}

void TVekDatabaseJournal::SetEnabled(bool enabled)
{
    g_enabled.store(enabled);
}

TVekDatabaseJournal::~TVekDatabaseJournal()
{
    if (IsOpen())
        MarkOpen(m_path, false);
}

// --- Writing a journal ------------------------------------------------------------

void TVekDatabaseJournal::Begin(Platform::File& file, uint64_t offset, uint32_t change)
{
    if (IsOpen())
        Fail(Platform::Error::InvalidHandle); // one change at a time
    if (!g_enabled.load())
        return;
    const fs::path path = PathOf(file.GetHostPath());
    Header header;
    header.Inode = InodeOf(file.GetHostPath());
    header.Length = Check(file.GetLength());
    header.Offset = std::min(offset, header.Length);
    header.Change = change;
    Platform::Result<Platform::File> opened = Platform::File::OpenHost(path, Platform::FileAccess::ReadWrite,
        Platform::FileShare::None, Platform::FileDisposition::CreateAlways);
    if (!opened)
        Fail(opened.GetError());
    Platform::File& journal = opened.Value();
    try {
        // Zeros where the header goes: until the header is written over them
        // at the end, the journal does not count.
        const HeaderBytes zeros {};
        Check(journal.Write(zeros.data(), kHeaderBytes));
        uint32_t crc = StartCrc(Encode(header));
        std::vector<uint8_t> block(kBlock);
        const uint64_t saved = header.Length - header.Offset;
        Check(file.Seek(static_cast<int64_t>(header.Offset), Platform::SeekOrigin::Begin));
        for (uint64_t done = 0; done < saved;) {
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBlock, saved - done));
            const uint32_t got = Check(file.Read(block.data(), want));
            if (got != want)
                Fail(Platform::Error::ReadFault); // the file shrank under its length
            crc = Crc32(block.data(), want, crc, 1);
            Check(journal.Write(block.data(), want));
            done += want;
        }
        header.Crc = ~crc;
        const HeaderBytes bytes = Encode(header);
        Check(journal.Seek(0, Platform::SeekOrigin::Begin));
        Check(journal.Write(bytes.data(), kHeaderBytes));
        Check(journal.Flush());
        Check(journal.Close());
        FlushFolder(path.parent_path());
    } catch (...) {
        journal.Abort();
        (void)RemoveJournal(path);
        throw;
    }
    m_path = path;
    MarkOpen(m_path, true);
}

// --- Committing and rolling back ---------------------------------------------------

void TVekDatabaseJournal::Commit(Platform::File& file)
{
    if (!IsOpen())
        return;
    // The moved bytes reach the disk before the journal goes: a power cut
    // then leaves either the journal or the whole change.
    const Platform::Status flushed = file.Flush();
    if (!flushed || !RemoveJournal(m_path)) {
        const Platform::Error error = flushed ? Platform::ErrorFromErrno(errno) : flushed.GetError();
        RollBack(file);
        Fail(error);
    }
    MarkOpen(m_path, false);
    m_path.clear();
}

void TVekDatabaseJournal::RollBack(Platform::File& file)
{
    if (!IsOpen())
        return;
    const fs::path path = std::move(m_path);
    m_path.clear();
    MarkOpen(path, false);
    (void)Apply(path, file);
}

// --- Recovery at open ---------------------------------------------------------------

TVekDatabaseJournal::Recovery TVekDatabaseJournal::Recover(Platform::File& file)
{
    const fs::path path = PathOf(file.GetHostPath());
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || IsOpenHere(path))
        return Recovery::None;
    return Apply(path, file);
}
