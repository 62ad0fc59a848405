// libFuzzer target: untrusted bytes read as a zip archive. The archive is
// listed, extracted, listed into a listing file and rewritten without some
// entries. Nothing may crash, and nothing may be written outside the
// extraction folder and the few files the operations name, at any depth of
// the terminal root or beside it.
#include "foundation/CVekZipArchive.h"
#include "foundation/TException.h"
#include "foundation/TStringsFields.h"
#include "foundation/ZipLibrary.h"
#include "platform/fuzz/FuzzRoot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

void BindLibrary()
{
    if (!BindZipLibrary()) {
        std::fprintf(stderr, "vekzlib.so is missing from the program folder\n");
        std::abort();
    }
}

// Every path in the sandbox (the terminal root's folder), relative to it.
std::set<fs::path> Listing()
{
    std::set<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(VekFuzz::Sandbox()))
        paths.insert(fs::relative(entry.path(), VekFuzz::Sandbox()));
    return paths;
}

// Aborts on a path that is neither in the listing from before the first
// input, nor a file the operations name, nor inside the extraction folder.
void CheckNothingEscaped(const std::set<fs::path>& before)
{
    const fs::path root = "root";
    const fs::path out = root / "Out";
    const std::set<fs::path> named = {root / "in.zip", root / "list.txt", out};
    for (const fs::path& path : Listing()) {
        if (before.count(path) != 0 || named.count(path) != 0)
            continue;
        auto [outAt, pathAt] = std::mismatch(out.begin(), out.end(), path.begin(), path.end());
        if (outAt == out.end() && pathAt != path.end())
            continue; // inside the extraction folder
        std::fprintf(stderr, "written outside the extraction folder: %s\n", path.c_str());
        std::abort();
    }
}

// Every operation of the target on the archive in the root.
void Operate()
{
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What the operations leave on an empty archive (the run folder's
    // objects) is there before any input.
    static const std::set<fs::path> before = [] {
        BindLibrary();
        VekFuzz::WriteInput("in.zip", nullptr, 0);
        Operate();
        return Listing();
    }();
    const fs::path root = VekFuzz::TerminalRoot();
    VekFuzz::WriteInput("in.zip", data, size);
    Operate();
    CheckNothingEscaped(before);
    std::error_code error;
    std::filesystem::remove_all(root / "Out", error);
    std::filesystem::remove(root / "list.txt", error);
    return 0;
}
