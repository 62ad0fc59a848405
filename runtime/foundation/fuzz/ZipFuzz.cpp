// libFuzzer target: untrusted bytes read as a zip archive. The archive is
// listed, extracted, listed into a listing file and rewritten without some
// entries. Nothing may crash, and nothing may be written outside the
// extraction folder and the few files the operations name.
#include "foundation/CVekZipArchive.h"
#include "foundation/TException.h"
#include "foundation/TStringsFields.h"
#include "foundation/ZipLibrary.h"
#include "platform/TerminalRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

std::filesystem::path MakeRoot()
{
    std::string folder = (std::filesystem::temp_directory_path() / "vek-zipfuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        std::abort();
    Platform::SetTerminalRoot(folder);
    if (!BindZipLibrary()) {
        std::fprintf(stderr, "vekzlib.so is missing from the program folder\n");
        std::abort();
    }
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path root = MakeRoot();
    std::ofstream(root / "in.zip", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        CVekZipArchive zip(L"\\in.zip");
        CVekZipArchive::FindInfo first;
        (void)zip.FindEntries(L"*", first);
        (void)zip.ExtractEntry(L"*", L"\\Out");
        (void)zip.LocateEntry(L"a", L"\\Out\\located");
        (void)zip.DeleteEntries(L"*.x");
    }
    uint32_t entries = 0;
    uint32_t files = 0;
    uint32_t total = 0;
    try {
        (void)TStringsFields::LoadZipEntries(
            L"\\in.zip", L"*", L"+HS", L"\\list.txt", L"NESD", entries, files, total, 2);
    } catch (const TException&) {
        // A listing line too long for its 255 bytes is a clean failure.
    }
    static const std::set<std::string> kAllowed = { "in.zip", "Out", "list.txt", ".vekrun" };
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (kAllowed.count(entry.path().filename().string()) == 0) {
            std::fprintf(stderr, "written outside the extraction folder: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    std::error_code error;
    std::filesystem::remove_all(root / "Out", error);
    std::filesystem::remove(root / "list.txt", error);
    return 0;
}
