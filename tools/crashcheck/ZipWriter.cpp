// "zip": each write adds a file of its own to the archive "z.zip" and
// deletes the entry that the write three before added, which rewrites the
// archive. The zip library writes the archive by its own calls, past the
// file-system seam: crash-check.sh kills this writer from outside.
#include "CrashWriters.h"

#include "foundation/CVekZipArchive.h"
#include "foundation/ZipLibrary.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace CrashCheck {
namespace {

namespace fs = std::filesystem;

constexpr int kWrites = 12;
constexpr size_t kLongest = 200000;
constexpr wchar_t kArchive[] = L"\\z.zip";

// The entry (and the file) of write n.
std::string EntryName(int64_t n)
{
    std::string name = "e";
    name += std::to_string(n);
    name += ".txt";
    return name;
}

void Bind()
{
    if (!BindZipLibrary())
        throw std::runtime_error("vekzlib.so does not load from the program folder");
}

void ZipWrite(int write, uint64_t seed)
{
    Bind();
    const int64_t n = static_cast<int64_t>(seed % 100000) * kWrites + write;
    const std::wstring source = L"\\files\\e" + std::to_wstring(n) + L".txt";
    if (!Platform::ReplaceTerminalFile(source, WriteText(n, kLongest)).Ok())
        throw std::runtime_error("the file to add cannot be written");
    CVekZipArchive archive(kArchive);
    static_cast<void>(archive.AddFile(source)); // refused when a killed run added it already
    if (!archive.Close())
        throw std::runtime_error("the archive cannot be closed");
    fs::remove(Platform::GetTerminalRoot() / "files" / EntryName(n));
    if (!archive.DeleteEntries(L"e" + std::to_wstring(n - 3) + L".txt"))
        throw std::runtime_error("an entry cannot be deleted");
}

// The archive opens, and every entry reads back whole, CRC checked, as the
// file of its write.
bool ZipCheck(std::string& reason, bool& /*rolledBack*/)
{
    Bind();
    if (!fs::exists(Platform::GetTerminalRoot() / "z.zip"))
        return true; // killed before the first add
    CVekZipArchive archive(kArchive);
    CVekZipArchive::FindInfo first;
    bool whole = true;
    const bool found = archive.FindEntries(L"*", first, [&](const CVekZipArchive::FindInfo& entry) {
        std::string content;
        const bool read = archive.ReadCurrentEntry(
            [&](const void* bytes, size_t count) { content.append(static_cast<const char*>(bytes), count); });
        const std::string name(entry.Name.begin(), entry.Name.end());
        const int64_t n = WriteNumberOf(content, kLongest);
        if (!read || n < 0 || name != EntryName(n)) {
            reason = "entry " + name + " does not read back whole";
            whole = false;
        }
    });
    if (!found) {
        // An archive without entries is its end record alone.
        if (fs::file_size(Platform::GetTerminalRoot() / "z.zip") != 22) {
            reason = "z.zip does not open";
            return false;
        }
    }
    return whole;
}

} // namespace

Writer ZipWriter()
{
    Writer writer;
    writer.Kind = "zip";
    writer.Folder = [] { return Platform::GetTerminalRoot(); };
    writer.Setup = [] { fs::create_directories(Platform::GetTerminalRoot() / "files"); };
    writer.Write = &ZipWrite;
    writer.Check = &ZipCheck;
    return writer;
}

} // namespace CrashCheck
